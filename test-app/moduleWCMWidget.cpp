/*
 * Presents a wireless connection module's devices as a table with one row per slot. Each row's
 * Read and Config buttons carry their slot as a dynamic property, so a single handler serves every
 * row and finds the row through sender(). Name and identity edits act on the selected row and then
 * redraw only that row, while Refresh asks the module for new field data and redraws every row.
 * Restart runs on a std::thread while a 50 ms timer on the GUI thread polls an atomic flag. The
 * controls that reach the module stay disabled until the timer joins the worker.
 */
#include "moduleWCMWidget.h"

#include "DialogReadWHT.h"
#include "GuiSession.h"
#include "WHT_M_Settings_Dialog.h"
#include "WHT_Settings_Dialog.h"
#include "ui_moduleWCMWidget.h"

#include <QPushButton>
#include <QTimer>

#include <stdexcept>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

// The constructor's loop relies on this order: columns SlotColumn to BatteryColumn get text items,
// and the last two get buttons.
enum Column { SlotColumn, TypeColumn, NameColumn, IdentityColumn, StatusColumn, BatteryColumn, ReadColumn, ConfigColumn };

// This property tags each row's buttons with their slot. buttonSlot reads it back.
const char* const SlotProperty = "deviceSlot";

} // namespace

moduleWCMWidget::moduleWCMWidget(KyraxModuleWCM* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::moduleWCMWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    QTableWidget* table = ui->tableDevices;
    // Rows are made once, here. showDevice expects the items and buttons this loop creates in each
    // row.
    const int slotCount = module->Devices()->DeviceCount();
    table->setRowCount(slotCount);
    for (int slot = 0; slot < slotCount; ++slot) {
        for (int column = SlotColumn; column <= BatteryColumn; ++column)
            table->setItem(slot, column, new QTableWidgetItem);
        table->item(slot, SlotColumn)->setText(QString::number(slot));
        auto* read = new QPushButton(tr("Read"), table);
        read->setProperty(SlotProperty, slot);
        connect(read, &QPushButton::clicked, this, &moduleWCMWidget::deviceReadButton_clicked);
        table->setCellWidget(slot, ReadColumn, read);
        auto* config = new QPushButton(tr("Config"), table);
        config->setProperty(SlotProperty, slot);
        connect(config, &QPushButton::clicked, this, &moduleWCMWidget::deviceConfigButton_clicked);
        table->setCellWidget(slot, ConfigColumn, config);
    }
    // restartFinished checks the flag every 50 ms, but only while a restart has started the timer.
    restartPoll = new QTimer(this);
    restartPoll->setInterval(50);
    connect(restartPoll, &QTimer::timeout, this, &moduleWCMWidget::restartFinished);
    showAllDevices();
}

moduleWCMWidget::~moduleWCMWidget()
{
    // The worker uses the module: it must be done before the widget (and
    // possibly the module) goes. Restart gives up after the scan duration.
    if (restartWorker.joinable())
        restartWorker.join();
}

void moduleWCMWidget::showError(const std::exception& error)
{
    session.showError(this, QStringLiteral("WCM Module"), error);
}

WCM_Device* moduleWCMWidget::device(int slot) const
{
    return module->Devices()->GetDevice(slot);
}

int moduleWCMWidget::selectedSlot() const
{
    const QList<QTableWidgetItem*> selected = ui->tableDevices->selectedItems();
    // The row of the first selected item is used. For example, selecting any cell in row 3 gives
    // slot 3, and an empty selection gives -1.
    return selected.isEmpty() ? -1 : selected.first()->row();
}

int moduleWCMWidget::buttonSlot() const
{
    // sender() is null when the handler is called directly rather than by a signal. That gives -1,
    // and the callers then do nothing.
    return sender() ? sender()->property(SlotProperty).toInt() : -1;
}

void moduleWCMWidget::showDevice(int slot)
{
    WCM_Device* tool = device(slot);
    QTableWidget* table = ui->tableDevices;
    table->item(slot, TypeColumn)->setText(QString::fromStdString(eWCM_DeviceType_ToString(tool->DeviceType())));
    table->item(slot, NameColumn)->setText(QString::fromStdString(tool->DeviceName()));
    table->item(slot, IdentityColumn)->setText(QString::fromStdString(tool->KyraxIdentity()));
    // Both never throw: a failed read reports Error and a battery of 0.
    table->item(slot, StatusColumn)->setText(QString::fromStdString(eWCM_DeviceStatus_ToString(tool->ConnectionStatus())));
    table->item(slot, BatteryColumn)->setText(QString::number(tool->BatteryStatus()));
    // An empty slot reports None, and both of its buttons are disabled.
    const bool paired = tool->DeviceType() != eWCM_DeviceType::None;
    table->cellWidget(slot, ReadColumn)->setEnabled(paired);
    table->cellWidget(slot, ConfigColumn)->setEnabled(paired);
    table->resizeColumnsToContents();
}

void moduleWCMWidget::showAllDevices()
{
    // Only the scan duration and the rows are redrawn. Nothing here asks the module for new data.
    BusyCursor busy;
    ui->labelScanDuration->setText(tr("%1 s").arg(module->ScanDuration()));
    for (int slot = 0; slot < module->Devices()->DeviceCount(); ++slot)
        showDevice(slot);
}

void moduleWCMWidget::on_btnRefresh_clicked()
{
    try {
        BusyCursor busy;
        module->UpdateFieldData();
    } catch (const std::exception& error) {
        showError(error);
    }
    // The table is redrawn even after a failed update, so it shows what the devices report now.
    showAllDevices();
}

void moduleWCMWidget::on_tableDevices_itemSelectionChanged()
{
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    // Selecting a row loads its current name and identity into the edit fields that the Set
    // buttons send.
    ui->editName->setText(QString::fromStdString(device(slot)->DeviceName()));
    ui->editIdentity->setText(QString::fromStdString(device(slot)->KyraxIdentity()));
}

void moduleWCMWidget::on_btnSetName_clicked()
{
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    try {
        BusyCursor busy;
        device(slot)->setDeviceName(ui->editName->text().toStdString());
    } catch (const std::exception& error) {
        showError(error);
    }
    // The row is redrawn even when the set failed, so it shows the name and identity the tool
    // still has.
    showDevice(slot);
}

void moduleWCMWidget::on_btnSetIdentity_clicked()
{
    const int slot = selectedSlot();
    if (slot < 0)
        return;
    try {
        BusyCursor busy;
        device(slot)->setKyraxIdentity(ui->editIdentity->text().toStdString());
    } catch (const std::exception& error) {
        showError(error);
    }
    showDevice(slot);
}

void moduleWCMWidget::deviceReadButton_clicked()
{
    const int slot = buttonSlot();
    if (slot < 0)
        return;
    // The widget is the parent and the dialog deletes itself on close. It is shown without
    // blocking, so several dialogs can be open at once.
    auto* dialog = new DialogReadWHT(device(slot), session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void moduleWCMWidget::deviceConfigButton_clicked()
{
    const int slot = buttonSlot();
    if (slot < 0)
        return;
    WCM_Device* tool = device(slot);
    QDialog* dialog = nullptr;
    // The settings object's class follows the tool's type; WMM_A tools speak
    // the WHT_M dialect.
    switch (tool->DeviceType()) {
    case eWCM_DeviceType::WHT:
        dialog = new WHT_Settings_Dialog(tool, session, this);
        break;
    case eWCM_DeviceType::WHT_M:
    case eWCM_DeviceType::WMM_A:
        dialog = new WHT_M_Settings_Dialog(tool, session, this);
        break;
    case eWCM_DeviceType::None:
        break;
    }
    // An empty slot, or a type this program does not know, has no settings.
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void moduleWCMWidget::setRestarting(bool restarting)
{
    // The worker owns the module while it restarts: nothing here may touch it.
    for (QWidget* control : std::initializer_list<QWidget*>{ui->btnRestart, ui->btnRefresh, ui->btnSetName,
                                                            ui->btnSetIdentity, ui->tableDevices})
        control->setEnabled(!restarting);
}

void moduleWCMWidget::on_btnRestart_clicked()
{
    // The thread stays joinable until restartFinished joins it. A second click during a restart,
    // or before that join, does nothing.
    if (restartWorker.joinable())
        return;
    setRestarting(true);
    ui->labelRestart->setText(tr("Restarting..."));
    // Both are reset before the thread starts, so a new restart never sees the previous result.
    restartError.clear();
    restartDone = false;
    // The lambda captures this. The destructor's join keeps the widget alive for as long as the
    // worker runs.
    restartWorker = std::thread([this] {
        try {
            module->Restart();
        } catch (const std::exception& error) {
            restartError = error.what();
        }
        // The flag is set last, after any error text is written, so a true value means
        // restartError is complete.
        restartDone = true;
    });
    // The GUI thread looks for the end of the restart between its events;
    // only the flag crosses threads.
    restartPoll->start();
}

void moduleWCMWidget::restartFinished()
{
    // While the worker still runs, ticks return here at once.
    if (!restartDone)
        return;
    restartPoll->stop();
    // The worker has already set the flag and is only returning, so this join waits briefly.
    restartWorker.join();
    setRestarting(false);
    if (!restartError.empty()) {
        ui->labelRestart->setText(tr("Restart failed"));
        // Wrapping the worker's text in an exception sends it through the same error box as the
        // other failures.
        showError(std::runtime_error(restartError));
        return;
    }
    ui->labelRestart->setText(tr("Restarted"));
    // The tools pair again after a restart: show what the module found.
    on_btnRefresh_clicked();
}

} // namespace KyraxLibraryTest
