/*
 * Shows a small wait window while blocking work runs on the GUI thread. runExchange creates a
 * BusyCursor and the wait dialog on the stack, runs the work, and reports any std::exception in a
 * critical box through Prompts.
 */
#include "WaitForProcessDialog.h"

#include "GuiSession.h"
#include "Prompts.h"
#include "ui_WaitForProcessDialog.h"

#include <QApplication>

namespace KyraxLibraryTest {

WaitForProcessDialog::WaitForProcessDialog(const QString& message, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::WaitForProcessDialog>())
{
    ui->setupUi(this);
    ui->labelMessage->setText(message);
    show();
    // Paint it before the library blocks the GUI thread.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitForProcessDialog::~WaitForProcessDialog() = default;

QString WaitForProcessDialog::message() const
{
    return ui->labelMessage->text();
}

bool WaitForProcessDialog::runExchange(QWidget* parent, Prompts& prompts, const QString& title, const QString& what,
                                       const std::function<void()>& work)
{
    try {
        BusyCursor busy;
        // Both locals are destroyed on leaving the try block, so the wait dialog is already gone
        // when the catch shows its error box.
        WaitForProcessDialog wait(what, parent);
        work();
        return true;
    } catch (const std::exception& error) {
        prompts.critical(parent, title, QStringLiteral("Error: ") + error.what());
        return false;
    }
}

} // namespace KyraxLibraryTest
