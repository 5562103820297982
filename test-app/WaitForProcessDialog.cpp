#include "WaitForProcessDialog.h"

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

} // namespace KyraxLibraryTest
