// Renders each tab of the registration window to DIR/<tab>.png, for the
// documentation. The window shows sample devices (two USB serial ports, two
// VIVEDs on a documentation network, two WIMs while the Bluetooth daemon
// is not running) and sends nothing anywhere.
#include "MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fstream>

#include <iostream>

using namespace KyraxRegistration;

namespace {

// Answers nothing: a screenshot run asks no questions.
class SilentPrompts : public UserPrompts {
public:
    // Each question answers no or nothing, so no action that needs a confirmation goes ahead.
    void information(QWidget*, const QString&, const QString&) override {}
    void critical(QWidget*, const QString&, const QString&) override {}
    bool askYesNo(QWidget*, const QString&, const QString&) override { return false; }
    bool askOkCancel(QWidget*, const QString&, const QString&) override { return false; }
    std::optional<QString> askText(QWidget*, const QString&, const QString&) override { return std::nullopt; }
};

RegistrationEnvironment sampleEnvironment(const QTemporaryDir& scratch)
{
    // Points the device directory and the settings file into the scratch directory. The settings
    // file names one serial port, one WIM and one VIVED, giving loadSettings and applyWimSettings
    // entries to match. Search and address reads give fixed answers. The other callbacks stay
    // empty because no button is pressed.
    RegistrationEnvironment environment;
    const std::string root = scratch.path().toStdString();
    environment.deviceDirectory = root;
    for (const char* device : {"ttyUSB0", "ttyUSB1"})
        std::ofstream(root + "/" + device).put('\n');
    environment.settingsPath = root + "/kyraxlibrarysettings.xml";
    std::ofstream(environment.settingsPath)
        << "<settings><networks>"
           "<network controllertype=\"RS232IM\"><networkname>Bench A</networkname><comport>/dev/ttyUSB1</comport>"
           "<baud>115200</baud></network>"
           "<network controllertype=\"WIM\"><networkname>Hand tools</networkname><address>00:1A:7D:DA:71:13</address>"
           "<channel>1</channel></network>"
           "<network controllertype=\"VIVED\"><networkname>Line 2</networkname><address>192.0.2.41</address>"
           "</network></networks></settings>\n";
    environment.search = [](const ProtocolOptions&) {
        return std::vector<DiscoveredModule>{{"192.0.2.41", "00-20-4A-12-34-41", "VE20000141"},
                                             {"192.0.2.57", "00-20-4A-12-34-57", "VE20000157"}};
    };
    environment.readAddress = [](const std::string& ip, const ProtocolOptions&) {
        AddressRecord record;
        record.mode = "Auto";
        // The second module reads as static, so choosing it as target fills the static fields.
        if (ip == "192.0.2.57")
            record = AddressRecord{"Static", false, ip, 17, "192.0.2.1"};
        return record;
    };
    // With the daemon reported absent, no Bluetooth objects exist, and WIM rows come only from the
    // direct calls below.
    environment.bluetoothDaemonRunning = [] { return false; };
    return environment;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // A usage error exits with 2, and a failed image write with 1.
    if (argc != 2) {
        std::cerr << "usage: kyrax-registration-screenshots DIR\n";
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    // The scratch directory is removed when it goes out of scope.
    const QTemporaryDir scratch;
    SilentPrompts prompts;
    MainWindow window(sampleEnvironment(scratch), prompts);
    // addBluetoothDevice is public, so rows can be added without a scan. With no local device,
    // they show as unpaired.
    for (const auto& [address, name] : {std::pair{"00:1A:7D:DA:71:13", "WIM_0042"}, {"00:1A:7D:DA:71:27", "WIM_0057"}})
        window.addBluetoothDevice(QBluetoothDeviceInfo(QBluetoothAddress(QString::fromLatin1(address)),
                                                       QString::fromLatin1(name), 0));
    window.show();
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabWidgetKyraxRegistration"));
    const QStringList names = {"serial", "ethernet", "vived-configurator", "wim"};
    // Bounded by both the tab count and the name list.
    for (int index = 0; index < tabs->count() && index < names.size(); ++index) {
        tabs->setCurrentIndex(index);
        // Lets the tab switch paint before the grab.
        QApplication::processEvents();
        const QString path = directory.filePath(names[index] + ".png");
        if (!window.grab().save(path)) {
            std::cerr << "cannot write " << path.toStdString() << "\n";
            return 1;
        }
        std::cout << path.toStdString() << "\n";
    }
    return 0;
}
