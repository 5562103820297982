/*
 * Shows modal Qt dialogs that block until the user closes them, and turns the button pressed into
 * the result.
 */
#include "UserPrompts.h"

#include <QInputDialog>
#include <QMessageBox>

namespace KyraxRegistration {

void MessageBoxPrompts::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void MessageBoxPrompts::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

bool MessageBoxPrompts::askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    // No is the default button, so pressing Enter answers false.
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

bool MessageBoxPrompts::askOkCancel(QWidget* parent, const QString& title, const QString& text)
{
    // Cancel is the default button, so pressing Enter answers false.
    return QMessageBox::warning(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

std::optional<QString> MessageBoxPrompts::askText(QWidget* parent, const QString& title, const QString& label)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &accepted);
    // A cancelled dialog gives nothing, while accepting an empty field still gives an empty
    // string, so callers can tell the two apart.
    if (!accepted)
        return std::nullopt;
    return text;
}

} // namespace KyraxRegistration
