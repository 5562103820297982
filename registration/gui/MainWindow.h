// The registration window: four tabs to register serial ports, Ethernet
// interface modules (VIVED) and Bluetooth WIMs in the per-user settings file,
// and to configure a VIVED's address. Everything that is not a widget is in
// the kyraxregistration library.
#pragma once

#include "RegistrationEnvironment.h"
#include "UserPrompts.h"

#include <kyraxregistration/SettingsDocument.h>

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QMainWindow>

#include <map>
#include <memory>

namespace Ui {
class MainWindow;
}

class QCheckBox;
class QTableWidget;

namespace KyraxRegistration {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // `prompts` shows the message boxes; the window does not own it.
    MainWindow(RegistrationEnvironment environment, UserPrompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The address record kept for an Ethernet table row.
    const AddressRecord* addressRecord(int row) const;

public slots:
    void baudRateChanged();
    void addBluetoothDevice(const QBluetoothDeviceInfo& info);
    void bluetoothScanFinished();
    void WIMRegisteredStateChange();
    void WIMPairingDone(const QBluetoothAddress& address, QBluetoothLocalDevice::Pairing pairing);
    void pairingError(QBluetoothLocalDevice::Error error);

private slots:
    void on_btnRefreshCOM_clicked();
    void on_btnClearAllCOM_clicked();
    void on_btnSaveSettings_clicked();
    void on_btnSearch_clicked();
    void on_btnConnectToIP_clicked();
    void on_btnClearAll_Vived_clicked();
    void on_btnSaveAll_Vived_clicked();
    void on_btnScan_clicked();
    void on_btnSaveSettingsBT_clicked();
    void on_btnApplyVivedConfig_clicked();
    void on_btnResetConfiguration_clicked();
    void on_radioStaticIP_toggled(bool checked);
    void on_cbTargetDevice_currentIndexChanged(int index);
    void on_actionSave_triggered();
    void on_actionExit_triggered();
    void on_actionAbout_triggered();

private:
    void startBluetooth();
    void fillSerialTable();
    void searchModules(bool clean);
    // Adds a row for the module unless one holds its IP; the row either way.
    int addModuleRow(const DiscoveredModule& module);
    int moduleRowOf(const std::string& ip) const;
    void readModuleAddress(int row);
    void clearEthernetTable();
    void setStaticFieldsEnabled();
    void loadSettings();
    void applyWimSettings();
    void saveSettings();
    Registrations tableRegistrations() const;
    int wimRowOf(const QString& address) const;
    void finishWimRegistration(int row, const QString& message, bool failed);

    std::unique_ptr<Ui::MainWindow> ui;
    RegistrationEnvironment environment;
    UserPrompts& prompts;
    std::vector<DiscoveredModule> modules;   // one per Ethernet row
    std::map<int, AddressRecord> addresses;  // by Ethernet row
    QBluetoothLocalDevice* localDevice = nullptr;
    QBluetoothDeviceDiscoveryAgent* discoveryAgent = nullptr;
    QString pairingAddress;
};

} // namespace KyraxRegistration
