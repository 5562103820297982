// The VIVED Configurator tab: the static fields, the checks before a static
// address is applied, applying DHCP and static configurations to the
// simulator's Ethernet interface module, and the reset.
#include "GuiTestSupport.h"

#include <kyraxregistration/Ipv4.h>
#include <kyraxregistration/StaticChoice.h>

#include <kyraxsim/Simulator.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace KyraxRegistration;
using namespace KyraxRegistrationTest;

namespace {

// Not used by any other test program, so that programs may run side by side.
constexpr const char* ModuleAddress = "127.0.0.193";

// A single Ethernet controller at ModuleAddress on port 10001; its identity is what column 4 of
// the Ethernet table shows after the reset.
kyraxsim::Bench ethernetBench()
{
    kyraxsim::ControllerSpec controller;
    controller.name = "line";
    controller.kind = kyraxsim::ControllerKind::Ethernet;
    controller.address = ModuleAddress;
    controller.port = 10001;
    controller.identity = "VE20000193";
    controller.deviceType = "VIVED";
    return kyraxsim::Bench{{controller}};
}

ProtocolOptions quickProtocol()
{
    ProtocolOptions options;
    // Waits of one second each keep a test that gets no answer short.
    options.discoveryReplyWait = std::chrono::milliseconds(1000);
    options.addressModeWait = std::chrono::milliseconds(1000);
    options.setupWait = std::chrono::milliseconds(1000);
    // The simulated module restarts at once.
    options.restartStep = std::chrono::milliseconds(0);
    return options;
}

// What the module itself reports, asked past the window.
std::string reportedMode()
{
    // Reads the mode straight from the simulated module, so the checks do not depend on what the
    // window displays.
    return readAddressConfiguration(ModuleAddress, quickProtocol()).mode;
}

LocalInterface loopback()
{
    return LocalInterface{"lo", *parseIPv4("127.0.0.1"), *parseIPv4("255.0.0.0"), true};
}

} // namespace

class VivedConfiguratorTabTest : public QObject {
    Q_OBJECT

private:
    // Started in init and destroyed in cleanup, so each test finds the module in Auto mode
    // whatever the test before it applied.
    std::unique_ptr<kyraxsim::Simulator> simulator;
    std::unique_ptr<QTemporaryDir> scratch;
    RegistrationEnvironment environment;
    RecordingPrompts prompts;

    void enterStatic(const MainWindow& window, const QString& ip, int maskIndex, const QString& gateway)
    {
        widget<QRadioButton>(window, "radioStaticIP")->setChecked(true);
        widget<QLineEdit>(window, "tbIPAddress")->setText(ip);
        widget<QComboBox>(window, "cbSubnetMask")->setCurrentIndex(maskIndex);
        widget<QLineEdit>(window, "tbDefaultGW")->setText(gateway);
    }

private slots:
    void init()
    {
        simulator = std::make_unique<kyraxsim::Simulator>(ethernetBench());
        simulator->start();
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        environment = isolatedEnvironment(*scratch);
        environment.protocol = quickProtocol();
        // Search, look-up and address reads go to the simulated module over the network; the only
        // local interface is loopback.
        environment.search = [](const ProtocolOptions& options) {
            std::vector<DiscoveredModule> rows;
            discover(0, *parseIPv4(ModuleAddress), rows, options);
            return rows;
        };
        environment.lookUp = [](std::uint32_t address, const ProtocolOptions& options) {
            return lookUpModule(address, options);
        };
        environment.readAddress = [](const std::string& ip, const ProtocolOptions& options) {
            return readAddressConfiguration(ip, options);
        };
        environment.interfaces = [] { return std::vector<LocalInterface>{loopback()}; };
        prompts = RecordingPrompts();
    }

    void cleanup() { simulator.reset(); }

    void theStaticFieldsFollowTheRadioAndTheMaskList()
    {
        MainWindow window(environment, prompts);
        window.show();
        auto* dhcp = widget<QRadioButton>(window, "radioDHCP");
        auto* manual = widget<QRadioButton>(window, "radioStaticIP");
        const QList<QWidget*> fields = {widget<QLineEdit>(window, "tbIPAddress"),
                                        widget<QComboBox>(window, "cbSubnetMask"),
                                        widget<QLineEdit>(window, "tbDefaultGW")};
        // DHCP is checked at the start, with all three static fields disabled.
        QVERIFY(dhcp->isChecked());
        for (const QWidget* field : fields)
            QVERIFY(!field->isEnabled());
        click(manual);
        for (const QWidget* field : fields)
            QVERIFY(field->isEnabled());
        click(dhcp);
        for (const QWidget* field : fields)
            QVERIFY(!field->isEnabled());

        const auto* masks = widget<QComboBox>(window, "cbSubnetMask");
        QCOMPARE(masks->count(), 24);
        QCOMPARE(masks->itemText(0), QStringLiteral("0.0.0.0"));
        QCOMPARE(masks->itemText(17), QStringLiteral("255.255.255.0"));
        QCOMPARE(masks->itemText(23), QStringLiteral("255.255.255.252"));
    }

    void wrongStaticEntriesAreRefusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("maskIndex");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("message");
        QTest::newRow("address") << "127.0.0.300" << 1 << "127.0.0.1" << "Invalid IP address.";
        QTest::newRow("no mask") << ModuleAddress << 0 << "127.0.0.1" << "Invalid subnet mask.";
        QTest::newRow("gateway") << ModuleAddress << 1 << "gateway" << "Invalid default gateway.";
        // An empty address is refused with the same message as a malformed one.
        QTest::newRow("empty address") << "" << 1 << "127.0.0.1" << "Invalid IP address.";
    }

    void wrongStaticEntriesAreRefusedBeforeAnythingIsSent()
    {
        QFETCH(QString, ip);
        QFETCH(int, maskIndex);
        QFETCH(QString, gateway);
        QFETCH(QString, message);
        MainWindow window(environment, prompts);
        enterStatic(window, ip, maskIndex, gateway);
        click(widget<QPushButton>(window, "btnApplyVivedConfig"));
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("critical"));
        QCOMPARE(prompts.shown[0].title, QStringLiteral("Apply Configuration"));
        QCOMPARE(prompts.shown[0].text, message);
        // The module still reports Auto, so nothing was sent to it.
        QCOMPARE(reportedMode(), std::string("Auto"));
    }

    void aStaticAddressOffEveryLocalNetworkIsAskedAboutTwice()
    {
        // With no local interfaces, no network can hold the static address.
        environment.interfaces = [] { return std::vector<LocalInterface>(); };
        MainWindow window(environment, prompts);
        enterStatic(window, ModuleAddress, 1, "127.0.0.1");
        auto* apply = widget<QPushButton>(window, "btnApplyVivedConfig");

        // Answering No to the network question stops the apply before the second question is
        // asked.
        prompts.answers = {false};
        click(apply);
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(prompts.shown[0].text, QString::fromLatin1(NetworkMismatchQuestion));

        prompts.shown.clear();
        // Yes to the network question, then No to the static-assignment warning: two boxes, and
        // the module is left unchanged.
        prompts.answers = {true, false};
        click(apply);
        QCOMPARE(prompts.shown.size(), std::size_t(2));
        QCOMPARE(prompts.shown[0].text, QString::fromLatin1(NetworkMismatchQuestion));
        QVERIFY(prompts.shown[1].text.startsWith(
            "Manually configuring network devices to use static IP assignment may conflict with other devices on "
            "the network if improperly set."));
        QCOMPARE(prompts.shown[1].title, QStringLiteral("Apply Configuration"));
        QCOMPARE(reportedMode(), std::string("Auto"));
    }

    void staticThenDhcpChangesWhatTheModuleReports()
    {
        MainWindow window(environment, prompts);
        const auto* ethernet = widget<QTableWidget>(window, "tableEthernet");
        QCOMPARE(ethernet->rowCount(), 1);
        // Column 2 of the Ethernet table shows the module's address mode.
        QCOMPARE(cell(ethernet, 0, 2), QStringLiteral("Auto"));
        auto* apply = widget<QPushButton>(window, "btnApplyVivedConfig");

        // 127.0.0.193/8 is on the loopback network: only the static question.
        enterStatic(window, ModuleAddress, 1, "127.0.0.1");
        // Two Yes answers: the first for the static-assignment question, the second for automatic
        // registration.
        prompts.answers = {true, true};
        click(apply);
        QCOMPARE(prompts.shown.size(), std::size_t(2));
        QCOMPARE(prompts.shown[0].text, QString::fromLatin1(StaticAssignmentQuestion));
        QCOMPARE(prompts.shown[1].title, QStringLiteral("Ethernet Registration"));
        QCOMPARE(prompts.shown[1].text, QStringLiteral("Automatically register VIVED?"));
        QCOMPARE(ethernet->rowCount(), 1);
        QCOMPARE(cell(ethernet, 0, 2), QStringLiteral("Static"));
        QVERIFY(cellCheckBox(ethernet, 0, 0)->isChecked());
        // addressRecord(0) holds what was applied; subnetIndex is the combo-box index, and 1
        // stands for 255.0.0.0.
        const AddressRecord* record = window.addressRecord(0);
        QVERIFY(record);
        QVERIFY(!record->isAuto);
        QCOMPARE(record->ip, std::string(ModuleAddress));
        QCOMPARE(record->subnetIndex, 1);
        QCOMPARE(record->gateway, std::string("127.0.0.1"));
        QCOMPARE(reportedMode(), std::string("Static"));

        // DHCP needs no checks; the module is found again by a search.
        prompts.shown.clear();
        // Unchecked first, so that the No answer below can be seen leaving the row unregistered.
        cellCheckBox(ethernet, 0, 0)->setChecked(false);
        widget<QRadioButton>(window, "radioDHCP")->setChecked(true);
        // Text that is not an address, to show that the DHCP path skips the address checks.
        widget<QLineEdit>(window, "tbIPAddress")->setText("not checked");
        prompts.answers = {false};
        click(apply);
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(prompts.shown[0].text, QStringLiteral("Automatically register VIVED?"));
        QCOMPARE(ethernet->rowCount(), 1);
        QCOMPARE(cell(ethernet, 0, 2), QStringLiteral("Auto"));
        QVERIFY(!cellCheckBox(ethernet, 0, 0)->isChecked());
        QCOMPARE(reportedMode(), std::string("Auto"));
    }

    void resetRunsOnlyAfterOkAndShowsTheModulesFoundAfterwards()
    {
        std::vector<std::pair<int, std::string>> steps;
        // Reports two progress steps and records each of them, then finds the module by discovery,
        // so the test can tell whether the reset ran and what it returned.
        environment.resetAll = [&steps](const ResetProgress& progress, const ProtocolOptions& options) {
            progress(0, "Reset Stage 1: 0%...");
            steps.emplace_back(0, "Reset Stage 1: 0%...");
            progress(80, "Reset Stage 2: 79%...");
            steps.emplace_back(80, "Reset Stage 2: 79%...");
            std::vector<DiscoveredModule> rows;
            discover(0, *parseIPv4(ModuleAddress), rows, options);
            return rows;
        };
        // Search finds nothing, so any row in the table after the reset comes from resetAll's
        // result.
        environment.search = [](const ProtocolOptions&) { return std::vector<DiscoveredModule>(); };
        MainWindow window(environment, prompts);
        auto* reset = widget<QPushButton>(window, "btnResetConfiguration");

        // Cancel gives two boxes, the warning and "Reset aborted.", and resetAll is never called.
        prompts.answers = {false};
        click(reset);
        QCOMPARE(prompts.shown.size(), std::size_t(2));
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("okcancel"));
        QCOMPARE(prompts.shown[0].title, QStringLiteral("Reset VIVED Configuration"));
        QVERIFY(prompts.shown[0].text.startsWith(
            "WARNING: All VIVED modules will be reset to default configuration (DHCP)."));
        QCOMPARE(prompts.shown[1].text, QStringLiteral("Reset aborted."));
        QVERIFY(steps.empty());

        prompts.shown.clear();
        prompts.answers = {true};
        click(reset);
        // OK gives only the warning box, and both progress steps run.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(steps.size(), std::size_t(2));
        const auto* ethernet = widget<QTableWidget>(window, "tableEthernet");
        QCOMPARE(ethernet->rowCount(), 1);
        QCOMPARE(cell(ethernet, 0, 4), QStringLiteral("VE20000193"));
        QCOMPARE(cell(ethernet, 0, 2), QStringLiteral("Auto"));
        const auto* tabs = widget<QTabWidget>(window, "tabWidgetKyraxRegistration");
        // After the reset the window switches to the Ethernet tab.
        QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tabEthernet"));
    }
};

QTEST_MAIN(VivedConfiguratorTabTest)
#include "VivedConfiguratorTabTest.moc"
