/*
 * Implements the prompt interface with Qt's standard modal dialogs. Each method forwards the
 * parent, title and text unchanged. The two question methods turn the dialog's ok flag into an
 * empty optional when the user cancels.
 */
#include "Prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <climits>

namespace KyraxLibraryTest {

void DialogPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void DialogPrompts::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

std::optional<int> DialogPrompts::askInteger(QWidget* parent, const QString& title, const QString& label)
{
    bool ok = false;
    // The whole int range is allowed, starting at 0 with a step of 1; ok stays false when the user
    // cancels.
    const int value = QInputDialog::getInt(parent, title, label, 0, INT_MIN, INT_MAX, 1, &ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QString> DialogPrompts::askText(QWidget* parent, const QString& title, const QString& label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

// QFileDialog returns an empty string on cancel, which matches what the interface promises.
QString DialogPrompts::openFile(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString DialogPrompts::saveFile(QWidget* parent, const QString& title, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, title, QString(), filter);
}

} // namespace KyraxLibraryTest
