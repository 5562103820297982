/*
 * Drives the registration window: it fills the serial, Ethernet and WIM tables from what
 * `environment` reports, lets the user mark rows as registered, and writes the marked rows back as
 * one settings document. The Ethernet table, the `modules` vector, the `addresses` map and the
 * target-device combo box all share one row index. addModuleRow appends to the table, the vector
 * and the combo box together, and clearEthernetTable empties all four together. Every outside
 * effect goes through `environment` and every message box through `prompts`. Saved settings are
 * applied only to rows that already exist, so the constructor fills the tables before it loads
 * them. WIM rows arrive later, one at a time, and are marked as each one appears.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include <kyraxregistration/Ipv4.h>
#include <kyraxregistration/RegistrationRows.h>
#include <kyraxregistration/StaticChoice.h>
#include <kyraxregistration/SubnetMasks.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTableWidgetItem>

#include <stdexcept>

namespace KyraxRegistration {

namespace {

// Title of the generic error boxes and of the save report.
constexpr const char* WindowTitle = "Kyrax Registration";
// Dynamic property set on each WIM check box, holding the table row it sits in, so the clicked
// slot can find that row through sender().
constexpr const char* WimRowProperty = "WIM_ROW_INDEX";
// Upper end of the progress range for an apply; applyConfiguration and waitForRestart both report
// into it through the same step callback.
constexpr int ApplyProgressEnd = 150;

// Serial columns.
constexpr int SerialDevice = 0, SerialBaud = 1, SerialName = 2;
// Ethernet columns.
constexpr int EthRegistered = 0, EthIp = 1, EthMode = 2, EthMac = 3, EthId = 4, EthName = 5;
// WIM columns.
constexpr int WimRegistered = 0, WimAddress = 1, WimBluetoothId = 2, WimName = 3, WimChannel = 4, WimPaired = 5;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A cell with no item reads as an empty string, so rows that were never filled can still be
// compared and saved.
std::string cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text().toStdString() : std::string();
}

QTableWidgetItem* readOnlyItem(const QString& value)
{
    // Keeps the default flags except editing, so the cell can still be selected but not typed
    // into.
    auto* item = new QTableWidgetItem(value);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A check box centred in its cell, as a cell widget.
QCheckBox* putCheckBox(QTableWidget* table, int row, int column)
{
    // A cell widget fills the whole cell, so the box sits in a plain wrapper whose zero-margin
    // layout centres it. The table takes ownership of `cell`, and `cell` owns the layout and the
    // box.
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    auto* box = new QCheckBox(cell);
    layout->addWidget(box);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    table->setCellWidget(row, column, cell);
    return box;
}

QCheckBox* checkBoxAt(const QTableWidget* table, int row, int column)
{
    // Looks inside the wrapper built by putCheckBox; a cell with no widget gives null.
    QWidget* cell = table->cellWidget(row, column);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

bool isChecked(const QTableWidget* table, int row, int column)
{
    // An empty cell counts as unchecked.
    const QCheckBox* box = checkBoxAt(table, row, column);
    return box && box->isChecked();
}

QComboBox* baudChoiceAt(const QTableWidget* table, int row)
{
    // Null when the baud cell holds no widget or holds something other than a combo box.
    return qobject_cast<QComboBox*>(table->cellWidget(row, SerialBaud));
}

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    // Qt stacks override cursors, so each construction is paired with exactly one restore. Copying
    // is deleted so that a copy cannot restore a second time.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A modal progress box without a cancel button.
std::unique_ptr<QProgressDialog> progressBox(QWidget* parent, const QString& title, const QString& label, int end)
{
    // An empty cancel text gives a dialog with no cancel button.
    auto box = std::make_unique<QProgressDialog>(label, QString(), 0, end, parent);
    box->setWindowTitle(title);
    box->setWindowModality(Qt::WindowModal);
    // A minimum duration of 0 shows the box at once rather than after Qt's usual delay.
    box->setMinimumDuration(0);
    // With auto-close and auto-reset off, reaching the maximum leaves the box open; callers close
    // it by resetting the unique_ptr.
    box->setAutoClose(false);
    box->setAutoReset(false);
    box->setValue(0);
    return box;
}

} // namespace

MainWindow::MainWindow(RegistrationEnvironment environmentIn, UserPrompts& promptsIn, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), environment(std::move(environmentIn)),
      prompts(promptsIn)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    // The masks are added in subnetMasks order, so a combo index is the same number as
    // AddressRecord::subnetIndex and the index given to staticChoice.
    for (const char* mask : subnetMasks())
        ui->cbSubnetMask->addItem(QString::fromLatin1(mask));
    for (QTableWidget* table : {ui->tableSerial, ui->tableEthernet, ui->tableWIM})
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->tableSerial->horizontalHeader()->setStretchLastSection(true);
    ui->tableEthernet->horizontalHeader()->setStretchLastSection(true);
    // The network name is the one column a user types into.
    ui->tableWIM->horizontalHeader()->setStretchLastSection(false);
    // Gives the spare width to the name column.
    ui->tableWIM->horizontalHeader()->setSectionResizeMode(WimName, QHeaderView::Stretch);

    // An empty probe counts as "not running". In that case no Bluetooth objects are made,
    // localDevice and discoveryAgent stay null, and the scan and pairing paths check for that.
    if (environment.bluetoothDaemonRunning && environment.bluetoothDaemonRunning()) {
        startBluetooth();
    } else {
        ui->tableWIM->setEnabled(false);
        ui->btnScan->setEnabled(false);
    }

    // Nothing found at start is no reason to keep the window from opening: the
    // buttons repeat both and report what goes wrong.
    try {
        fillSerialTable();
    } catch (const std::exception&) {
    }
    try {
        searchModules(true);
    } catch (const std::exception&) {
    }
    // Sets the static fields' enabled state from the radio button as the form left it.
    setStaticFieldsEnabled();
    // Must come after both tables are filled: saved serial entries are matched to rows by device
    // path and Ethernet entries by IP.
    loadSettings();
}

MainWindow::~MainWindow() = default;

const AddressRecord* MainWindow::addressRecord(int row) const
{
    // Null for a row whose address was never read, and for -1 from an empty combo box.
    const auto found = addresses.find(row);
    return found == addresses.end() ? nullptr : &found->second;
}

// ---- Serial -------------------------------------------------------------

void MainWindow::fillSerialTable()
{
    // Drops the old rows and their combo boxes, so a refresh loses baud choices that have not been
    // saved. If listing throws, the table stays empty.
    ui->tableSerial->setRowCount(0);
    // listSerialPorts gives the reverse directory order the table shows.
    const std::vector<std::string> ports = listSerialPorts(environment.deviceDirectory, environment.serialProbe);
    ui->tableSerial->setRowCount(static_cast<int>(ports.size()));
    for (int row = 0; row < static_cast<int>(ports.size()); ++row) {
        ui->tableSerial->setItem(row, SerialDevice, readOnlyItem(text(ports[static_cast<std::size_t>(row)])));
        ui->tableSerial->setItem(row, SerialName, readOnlyItem(QString()));
        // Each row gets its own combo box, filled from serialBaudChoices in that order.
        auto* baud = new QComboBox;
        for (const std::string& choice : serialBaudChoices())
            baud->addItem(text(choice));
        // Any change rescans every row in baudRateChanged, not only the row whose combo box
        // changed.
        connect(baud, &QComboBox::currentTextChanged, this, &MainWindow::baudRateChanged);
        ui->tableSerial->setCellWidget(row, SerialBaud, baud);
    }
}

void MainWindow::baudRateChanged()
{
    // Makes the name cell editable only in rows whose baud is not NotRegistered. A registered row
    // keeps its existing item, so typed text survives. Switching back to NotRegistered replaces
    // the item with an empty read-only one and discards the name.
    for (int row = 0; row < ui->tableSerial->rowCount(); ++row) {
        const QComboBox* baud = baudChoiceAt(ui->tableSerial, row);
        if (!baud)
            continue;
        if (baud->currentText() != QLatin1String(NotRegistered)) {
            QTableWidgetItem* name = ui->tableSerial->item(row, SerialName);
            if (!name)
                ui->tableSerial->setItem(row, SerialName, name = new QTableWidgetItem);
            name->setFlags(name->flags() | Qt::ItemIsEditable);
        } else {
            ui->tableSerial->setItem(row, SerialName, readOnlyItem(QString()));
        }
    }
}

void MainWindow::on_btnRefreshCOM_clicked()
{
    try {
        fillSerialTable();
    } catch (const std::exception&) {
        prompts.critical(this, QString::fromLatin1(WindowTitle), QStringLiteral("Error!"));
    }
}

void MainWindow::on_btnClearAllCOM_clicked()
{
    if (!prompts.askYesNo(this, QString::fromLatin1(WindowTitle),
                          QStringLiteral("Are you sure you wish to unregister all serial ports for this machine?")))
        return;
    // Moves each combo box to its first choice. Where that changes the text, currentTextChanged
    // reruns baudRateChanged. Nothing is written until a save.
    for (int row = 0; row < ui->tableSerial->rowCount(); ++row)
        if (QComboBox* baud = baudChoiceAt(ui->tableSerial, row))
            baud->setCurrentIndex(0);
}

// ---- Ethernet -----------------------------------------------------------

void MainWindow::clearEthernetTable()
{
    // All four are cleared together because they share one row index.
    ui->tableEthernet->setRowCount(0);
    ui->cbTargetDevice->clear();
    modules.clear();
    addresses.clear();
}

int MainWindow::moduleRowOf(const std::string& ip) const
{
    // The row equals the vector index because rows are only ever appended in addModuleRow,
    // alongside push_back.
    for (std::size_t row = 0; row < modules.size(); ++row)
        if (modules[row].ip == ip)
            return static_cast<int>(row);
    return -1;
}

int MainWindow::addModuleRow(const DiscoveredModule& module)
{
    // A module whose IP already has a row is not added again. A repeated search or Connect To IP
    // therefore keeps one row per IP, along with the user's check mark and name.
    if (const int row = moduleRowOf(module.ip); row >= 0)
        return row;
    const int row = ui->tableEthernet->rowCount();
    ui->tableEthernet->insertRow(row);
    putCheckBox(ui->tableEthernet, row, EthRegistered);
    ui->tableEthernet->setItem(row, EthIp, readOnlyItem(text(module.ip)));
    ui->tableEthernet->setItem(row, EthMode, readOnlyItem(QString()));
    ui->tableEthernet->setItem(row, EthMac, readOnlyItem(text(module.mac)));
    ui->tableEthernet->setItem(row, EthId, readOnlyItem(text(module.identity)));
    // The name is the only editable Ethernet cell.
    ui->tableEthernet->setItem(row, EthName, new QTableWidgetItem);
    modules.push_back(module);
    // The combo index stays equal to the row because both are appended here together.
    ui->cbTargetDevice->addItem(text(targetDeviceEntry(module)));
    return row;
}

void MainWindow::readModuleAddress(int row)
{
    // Exceptions from readAddress reach the caller, and the row keeps its previous mode and
    // record.
    const AddressRecord record = environment.readAddress(modules[static_cast<std::size_t>(row)].ip,
                                                         environment.protocol);
    ui->tableEthernet->item(row, EthMode)->setText(text(record.mode));
    addresses[row] = record;
    // The combo box signalled its index change when its first item was added, before any record
    // existed, so the configurator fields are filled here instead.
    if (row == ui->cbTargetDevice->currentIndex())
        on_cbTargetDevice_currentIndexChanged(row);
}

void MainWindow::searchModules(bool clean)
{
    // Covers both discovery and the address reads; its destructor restores the cursor even when an
    // exception leaves.
    const WaitCursor wait;
    // With clean false, existing rows stay, found modules merge into them by IP, and every row,
    // old or new, is read again.
    if (clean)
        clearEthernetTable();
    for (const DiscoveredModule& module : environment.search(environment.protocol))
        addModuleRow(module);
    // One module whose read throws ends the loop, leaving the later rows without a mode.
    for (int row = 0; row < ui->tableEthernet->rowCount(); ++row)
        readModuleAddress(row);
}

void MainWindow::on_btnSearch_clicked()
{
    try {
        searchModules(true);
    } catch (const std::exception&) {
        prompts.critical(this, QString::fromLatin1(WindowTitle), QStringLiteral("Error!"));
    }
}

void MainWindow::on_btnConnectToIP_clicked()
{
    const QString title = QStringLiteral("Connect to IP");
    const auto entered = prompts.askText(this, QStringLiteral("Connet to IP"), QStringLiteral("Enter the IP address"));
    if (!entered)
        return;
    try {
        // An entry that does not parse skips the look-up, and the user sees the failure message
        // rather than an error.
        const auto address = parseIPv4(entered->trimmed().toStdString());
        std::optional<DiscoveredModule> module;
        if (address) {
            // The wait cursor covers only the look-up and the address read, and is gone before the
            // message box appears.
            const WaitCursor wait;
            module = environment.lookUp(*address, environment.protocol);
            if (module)
                readModuleAddress(addModuleRow(*module));
        }
        prompts.information(this, title,
                            module ? QStringLiteral("Connection success.") : QStringLiteral("Failed to connect to device."));
    } catch (const std::exception&) {
        prompts.critical(this, QString::fromLatin1(WindowTitle), QStringLiteral("Error!"));
    }
}

void MainWindow::on_btnClearAll_Vived_clicked()
{
    if (!prompts.askYesNo(this, QString::fromLatin1(WindowTitle),
                          QStringLiteral("Are you sure you wish to unregister all Ethernet modules for this machine?")))
        return;
    // Only clears the check marks; the settings file changes only on a save.
    for (int row = 0; row < ui->tableEthernet->rowCount(); ++row)
        if (QCheckBox* box = checkBoxAt(ui->tableEthernet, row, EthRegistered))
            box->setChecked(false);
}

// ---- VIVED Configurator -------------------------------------------------

void MainWindow::setStaticFieldsEnabled()
{
    const bool manual = ui->radioStaticIP->isChecked();
    // The labels are switched along with the fields they name.
    for (QWidget* field : std::initializer_list<QWidget*>{ui->tbIPAddress, ui->cbSubnetMask, ui->tbDefaultGW,
                                                          ui->lblIPAddress, ui->lblSubnetMask, ui->lblDefaultGW})
        field->setEnabled(manual);
}

void MainWindow::on_radioStaticIP_toggled(bool)
{
    setStaticFieldsEnabled();
}

// The configurator starts from what the chosen module reported.
void MainWindow::on_cbTargetDevice_currentIndexChanged(int index)
{
    const AddressRecord* record = addressRecord(index);
    if (!record)
        return;
    (record->isAuto ? ui->radioDHCP : ui->radioStaticIP)->setChecked(true);
    ui->tbIPAddress->setText(text(record->ip));
    // Relies on the mask combo box keeping subnetMasks order.
    ui->cbSubnetMask->setCurrentIndex(record->subnetIndex);
    ui->tbDefaultGW->setText(text(record->gateway));
}

void MainWindow::on_btnApplyVivedConfig_clicked()
{
    const QString title = QStringLiteral("Apply Configuration");
    const int target = ui->cbTargetDevice->currentIndex();
    // Rejects -1 from an empty combo box and any index past the known modules.
    if (target < 0 || target >= static_cast<int>(modules.size())) {
        prompts.critical(this, title, QStringLiteral("No VIVED is selected: search for one first."));
        return;
    }
    // A copy, not a reference: addModuleRow can push onto `modules` below and reallocate the
    // vector.
    const DiscoveredModule before = modules[static_cast<std::size_t>(target)];

    // Only the static path fills this; with DHCP selected it stays default-constructed.
    AddressChoice choice;
    if (ui->radioStaticIP->isChecked()) {
        const auto checked = staticChoice(ui->tbIPAddress->text().trimmed().toStdString(),
                                          ui->cbSubnetMask->currentIndex(),
                                          ui->tbDefaultGW->text().trimmed().toStdString());
        // staticChoice gives either an error text or a choice; on an error, nothing is sent.
        if (const auto* message = std::get_if<std::string>(&checked)) {
            prompts.critical(this, title, text(*message));
            return;
        }
        choice = std::get<AddressChoice>(checked);
        // The mismatch question appears only when the address fits no local interface, while the
        // assignment question is always asked. Declining either one sends nothing.
        if (!matchesLocalNetwork(choice, environment.interfaces()) &&
            !prompts.askYesNo(this, title, QString::fromLatin1(NetworkMismatchQuestion)))
            return;
        if (!prompts.askYesNo(this, title, QString::fromLatin1(StaticAssignmentQuestion)))
            return;
    }

    auto progress = progressBox(this, QStringLiteral("VIVED Configurator"),
                                QStringLiteral("Applying new VIVED configuration."), ApplyProgressEnd);
    // Captures the box by reference, so it must outlive every call to step; it is reset only after
    // waitForRestart.
    const auto step = [&progress](int value) { progress->setValue(value); };
    try {
        applyConfiguration(*parseIPv4(before.ip), choice, step, environment.protocol);
    } catch (const std::exception&) {
        return;  // no socket: nothing was sent
    }
    // Runs only when sending did not throw.
    waitForRestart(step, environment.protocol);
    progress.reset();

    // Finds the module again after the change. A static address is looked up directly at its new
    // IP. A DHCP address is unknown, so a merging search runs and the row is matched first by the
    // old IP, then by MAC; an empty MAC never matches. The row stays -1 when nothing is found.
    int row = -1;
    if (!choice.dhcp) {
        if (const auto module = environment.lookUp(choice.ip, environment.protocol)) {
            row = addModuleRow(*module);
            readModuleAddress(row);
        }
    } else {
        searchModules(false);
        row = moduleRowOf(before.ip);
        for (std::size_t index = 0; row < 0 && index < modules.size(); ++index)
            if (!before.mac.empty() && modules[index].mac == before.mac)
                row = static_cast<int>(index);
    }
    // The question comes first in the condition, so it is asked even when no row was found, and
    // then it changes nothing.
    if (prompts.askYesNo(this, QStringLiteral("Ethernet Registration"), QStringLiteral("Automatically register VIVED?")) &&
        row >= 0)
        checkBoxAt(ui->tableEthernet, row, EthRegistered)->setChecked(true);
}

void MainWindow::on_btnResetConfiguration_clicked()
{
    const QString title = QStringLiteral("Reset VIVED Configuration");
    // On cancel, nothing is sent to any module.
    if (!prompts.askOkCancel(this, title, QString::fromLatin1(ResetWarningText))) {
        prompts.information(this, title, QStringLiteral("Reset aborted."));
        return;
    }
    // resetAll reports a label with each value, and both go into the box.
    auto progress = progressBox(this, QStringLiteral("Reset VIVED"), QStringLiteral("Resetting VIVED."), 100);
    std::vector<DiscoveredModule> found;
    try {
        found = environment.resetAll(
            [&progress](int value, const std::string& label) {
                progress->setLabelText(text(label));
                progress->setValue(value);
            },
            environment.protocol);
    } catch (const std::exception&) {
        // The table is cleared only after a successful reset, so a failure leaves it as it was;
        // the unique_ptr closes the progress box.
        return;
    }
    // Rebuilds the table from what the reset reported, so check marks and names are lost and saved
    // settings are not applied again here.
    clearEthernetTable();
    for (const DiscoveredModule& module : found)
        addModuleRow(module);
    for (int row = 0; row < ui->tableEthernet->rowCount(); ++row)
        readModuleAddress(row);
    progress.reset();
    ui->tabWidgetKyraxRegistration->setCurrentWidget(ui->tabEthernet);
}

// ---- WIM ----------------------------------------------------------------

void MainWindow::startBluetooth()
{
    // Both objects are parented to the window, which deletes them; the pointers do not own them.
    localDevice = new QBluetoothLocalDevice(this);
    discoveryAgent = new QBluetoothDeviceDiscoveryAgent(this);
    connect(discoveryAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &MainWindow::addBluetoothDevice);
    // Devices arrive one at a time through addBluetoothDevice while the scan runs.
    connect(discoveryAgent, &QBluetoothDeviceDiscoveryAgent::finished, this, &MainWindow::bluetoothScanFinished);
    // A failed scan ends as a finished one does: the buttons come back.
    connect(discoveryAgent, QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(&QBluetoothDeviceDiscoveryAgent::error),
            this, &MainWindow::bluetoothScanFinished);
    connect(localDevice, &QBluetoothLocalDevice::pairingFinished, this, &MainWindow::WIMPairingDone);
    connect(localDevice, &QBluetoothLocalDevice::error, this, &MainWindow::pairingError);
    on_btnScan_clicked();
}

void MainWindow::on_btnScan_clicked()
{
    if (!discoveryAgent)
        return;
    // Each scan starts from an empty table, and the buttons stay off until the scan finishes or
    // fails.
    ui->tableWIM->setRowCount(0);
    ui->btnScan->setEnabled(false);
    ui->btnSaveSettingsBT->setEnabled(false);
    discoveryAgent->start();
}

void MainWindow::bluetoothScanFinished()
{
    ui->btnScan->setEnabled(true);
    ui->btnSaveSettingsBT->setEnabled(true);
}

void MainWindow::addBluetoothDevice(const QBluetoothDeviceInfo& info)
{
    // Only devices whose name passes isWimDeviceName get a row.
    if (!isWimDeviceName(info.name().toStdString()))
        return;
    const QString address = info.address().toString();
    const int row = ui->tableWIM->rowCount();
    ui->tableWIM->insertRow(row);
    QCheckBox* box = putCheckBox(ui->tableWIM, row, WimRegistered);
    // The row index stays valid because rows are only appended between scans, and each scan clears
    // the table.
    box->setProperty(WimRowProperty, row);
    connect(box, &QCheckBox::clicked, this, &MainWindow::WIMRegisteredStateChange);
    ui->tableWIM->setItem(row, WimAddress, readOnlyItem(address));
    ui->tableWIM->setItem(row, WimBluetoothId, readOnlyItem(info.name()));
    ui->tableWIM->setItem(row, WimName, new QTableWidgetItem);
    ui->tableWIM->setItem(row, WimChannel, readOnlyItem(QString()));
    bool paired = false;
    // Without a local device, the row shows "No".
    if (localDevice) {
        const auto status = localDevice->pairingStatus(info.address());
        paired = status == QBluetoothLocalDevice::Paired || status == QBluetoothLocalDevice::AuthorizedPaired;
    }
    ui->tableWIM->setItem(row, WimPaired, readOnlyItem(paired ? QStringLiteral("Yes") : QStringLiteral("No")));
    // Rereads the settings file for every device added, because rows arrive one at a time and each
    // may match a saved WIM.
    applyWimSettings();
}

void MainWindow::WIMRegisteredStateChange()
{
    const QCheckBox* box = qobject_cast<QCheckBox*>(sender());
    // Acts only on checking the box; unchecking affects only the next save.
    if (!box || !box->isChecked() || !localDevice)
        return;
    const int row = box->property(WimRowProperty).toInt();
    // Pairing is asynchronous, so this cursor is restored in finishWimRegistration when the result
    // arrives, not by a scope guard.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Remembered so that pairingError can report a failure against this address. The table is
    // disabled until then, which blocks a second pairing.
    pairingAddress = QString::fromStdString(cellText(ui->tableWIM, row, WimAddress));
    localDevice->requestPairing(QBluetoothAddress(pairingAddress), QBluetoothLocalDevice::Paired);
    ui->tableWIM->setEnabled(false);
    ui->btnSaveSettingsBT->setEnabled(true);
}

int MainWindow::wimRowOf(const QString& address) const
{
    // Returns -1 when no row holds the address, for example after a rescan during pairing.
    for (int row = 0; row < ui->tableWIM->rowCount(); ++row)
        if (QString::fromStdString(cellText(ui->tableWIM, row, WimAddress)) == address)
            return row;
    return -1;
}

void MainWindow::finishWimRegistration(int row, const QString& message, bool failed)
{
    // Unchecks the box on failure, so a WIM that did not register is not saved as registered.
    if (failed && row >= 0)
        checkBoxAt(ui->tableWIM, row, WimRegistered)->setChecked(false);
    QApplication::restoreOverrideCursor();
    if (failed)
        prompts.critical(this, QStringLiteral("WIM Registration"), message);
    else
        prompts.information(this, QStringLiteral("WIM Registration"), message);
    ui->tableWIM->setEnabled(true);
    ui->btnSaveSettingsBT->setEnabled(true);
}

void MainWindow::WIMPairingDone(const QBluetoothAddress& address, QBluetoothLocalDevice::Pairing pairing)
{
    // With no matching row, only the message box is shown, and it has an empty name.
    const int row = wimRowOf(address.toString());
    const QString name = row >= 0 ? QString::fromStdString(cellText(ui->tableWIM, row, WimBluetoothId)) : QString();
    // Cleared first, so that a later stack error does not report this pairing a second time.
    pairingAddress.clear();
    if (pairing == QBluetoothLocalDevice::Paired || pairing == QBluetoothLocalDevice::AuthorizedPaired) {
        if (row >= 0)
            ui->tableWIM->item(row, WimPaired)->setText(QStringLiteral("Yes"));
        // Runs only after pairing succeeds. A negative channel fails the registration even though
        // the row already shows paired.
        const int channel = environment.rfcommChannel(address.toString().toStdString());
        if (channel < 0) {
            finishWimRegistration(row, QStringLiteral("Failed to connect to WIM: ") + name, true);
            return;
        }
        if (row >= 0)
            ui->tableWIM->item(row, WimChannel)->setText(QString::number(channel));
        finishWimRegistration(row, QStringLiteral("WIM ") + name + QStringLiteral(" registered."), false);
        return;
    }
    if (row >= 0)
        ui->tableWIM->item(row, WimPaired)->setText(QStringLiteral("No"));
    finishWimRegistration(row, QStringLiteral("Failed to pair with WIM: ") + name, true);
}

// A pairing that the stack reports as failed ends as an unpaired result.
void MainWindow::pairingError(QBluetoothLocalDevice::Error)
{
    // Errors outside a pending pairing are ignored.
    if (!pairingAddress.isEmpty())
        WIMPairingDone(QBluetoothAddress(pairingAddress), QBluetoothLocalDevice::Unpaired);
}

void MainWindow::on_btnSaveSettingsBT_clicked()
{
    saveSettings();
}

// ---- Settings -----------------------------------------------------------

void MainWindow::loadSettings()
{
    // For each saved serial entry, the row with the same device path gets the saved baud, but only
    // if that baud is one of its choices; other entries are skipped without a message.
    const Registrations saved = readSettingsDocument(environment.settingsPath);
    for (const SerialRegistration& serial : saved.serial) {
        for (int row = 0; row < ui->tableSerial->rowCount(); ++row) {
            if (cellText(ui->tableSerial, row, SerialDevice) != serial.device)
                continue;
            QComboBox* baud = baudChoiceAt(ui->tableSerial, row);
            const int choice = baud->findText(text(serial.baud));
            if (choice < 0)
                continue;
            baud->setCurrentIndex(choice);
            // setCurrentIndex triggers baudRateChanged only when the text changes. This call makes
            // sure the name item exists and is editable before the name is set.
            baudRateChanged();
            ui->tableSerial->item(row, SerialName)->setText(text(serial.networkName));
        }
    }
    for (const EthernetRegistration& ethernet : saved.ethernet) {
        // Saved Ethernet entries with no row of the same IP are skipped. Because a save writes
        // only table rows, those entries are gone after the next save.
        const int row = moduleRowOf(ethernet.address);
        if (row < 0)
            continue;
        checkBoxAt(ui->tableEthernet, row, EthRegistered)->setChecked(true);
        ui->tableEthernet->item(row, EthName)->setText(text(ethernet.networkName));
    }
}

void MainWindow::applyWimSettings()
{
    const Registrations saved = readSettingsDocument(environment.settingsPath);
    for (const WimRegistration& wim : saved.wim) {
        // WIM entries are matched by Bluetooth address, and the saved channel is restored along
        // with the name.
        const int row = wimRowOf(text(wim.address));
        if (row < 0)
            continue;
        checkBoxAt(ui->tableWIM, row, WimRegistered)->setChecked(true);
        ui->tableWIM->item(row, WimName)->setText(text(wim.networkName));
        ui->tableWIM->item(row, WimChannel)->setText(text(wim.channel));
    }
}

Registrations MainWindow::tableRegistrations() const
{
    // Builds the whole document from the tables alone. A serial row is kept when
    // registeredSerialRow returns a value, and a row without a combo box counts as NotRegistered.
    // Ethernet and WIM rows are kept when checked.
    Registrations registrations;
    for (int row = 0; row < ui->tableSerial->rowCount(); ++row) {
        const QComboBox* baud = baudChoiceAt(ui->tableSerial, row);
        if (const auto serial = registeredSerialRow(cellText(ui->tableSerial, row, SerialDevice),
                                                    baud ? baud->currentText().toStdString() : NotRegistered,
                                                    cellText(ui->tableSerial, row, SerialName)))
            registrations.serial.push_back(*serial);
    }
    for (int row = 0; row < ui->tableEthernet->rowCount(); ++row)
        if (isChecked(ui->tableEthernet, row, EthRegistered))
            registrations.ethernet.push_back({cellText(ui->tableEthernet, row, EthIp),
                                              cellText(ui->tableEthernet, row, EthMac),
                                              cellText(ui->tableEthernet, row, EthId),
                                              cellText(ui->tableEthernet, row, EthName)});
    for (int row = 0; row < ui->tableWIM->rowCount(); ++row)
        if (isChecked(ui->tableWIM, row, WimRegistered))
            registrations.wim.push_back({cellText(ui->tableWIM, row, WimAddress),
                                         cellText(ui->tableWIM, row, WimChannel),
                                         cellText(ui->tableWIM, row, WimName)});
    return registrations;
}

void MainWindow::saveSettings()
{
    bool saved = true;
    try {
        // Replaces the whole file. Only runtime_error is caught, and the user is told the result
        // either way.
        writeSettingsDocument(environment.settingsPath, tableRegistrations());
    } catch (const std::runtime_error&) {
        saved = false;
    }
    prompts.information(this, QString::fromLatin1(WindowTitle),
                        QString::fromLatin1(saved ? SettingsSavedMessage : SettingsNotSavedMessage));
}

// Each tab's save button and the menu action write all three tables, not only that tab's own.
void MainWindow::on_btnSaveSettings_clicked()
{
    saveSettings();
}

void MainWindow::on_btnSaveAll_Vived_clicked()
{
    saveSettings();
}

void MainWindow::on_actionSave_triggered()
{
    saveSettings();
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_actionAbout_triggered()
{
    QMessageBox::about(this, QStringLiteral("About Kyrax Registration"),
                       QStringLiteral("<b>Kyrax Registration</b><p>Registers the serial ports, Ethernet interface "
                                      "modules (VIVED) and Bluetooth wireless interface modules (WIM) of this "
                                      "machine for the Kyrax library.</p><p>Marventis Metrology</p>"));
}

} // namespace KyraxRegistration
