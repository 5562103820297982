// The Ethernet tab against the simulator's Ethernet interface module, which
// answers discovery, identify and the address queries on a loopback address
// of its own.
#include "GuiTestSupport.h"

#include <kyraxregistration/Ipv4.h>

#include <kyraxsim/Simulator.h>

#include <QComboBox>
#include <QPushButton>

#include <stdexcept>

using namespace KyraxRegistration;
using namespace KyraxRegistrationTest;

namespace {

// Not used by any other test program, so that programs may run side by side.
constexpr const char* ModuleAddress = "127.0.0.191";
// No simulated module sits here, so a connect to it must fail.
constexpr const char* EmptyAddress = "127.0.0.192";

kyraxsim::Bench ethernetBench()
{
    kyraxsim::ControllerSpec controller;
    controller.name = "line";
    controller.kind = kyraxsim::ControllerKind::Ethernet;
    controller.address = ModuleAddress;
    controller.port = 10001;  // where the identify command goes
    controller.identity = "VE20000191";
    controller.deviceType = "VIVED";
    return kyraxsim::Bench{{controller}};
}

// The simulator answers at once; the waits only end the listening.
ProtocolOptions quickProtocol()
{
    // Waits of one second keep each search short.
    ProtocolOptions options;
    options.discoveryReplyWait = std::chrono::milliseconds(1000);
    options.addressModeWait = std::chrono::milliseconds(1000);
    options.setupWait = std::chrono::milliseconds(1000);
    return options;
}

// "Search" asks the simulated module alone: a broadcast would leave this machine.
std::vector<DiscoveredModule> searchSimulatedModule(const ProtocolOptions& options)
{
    std::vector<DiscoveredModule> rows;
    discover(0, *parseIPv4(ModuleAddress), rows, options);
    return rows;
}

} // namespace

// The simulator starts once for all tests. init gives each test a fresh scratch directory,
// environment and prompt recorder.
class EthernetTabTest : public QObject {
    Q_OBJECT

private:
    kyraxsim::Simulator simulator{ethernetBench()};
    std::unique_ptr<QTemporaryDir> scratch;
    RegistrationEnvironment environment;
    RecordingPrompts prompts;

    QTableWidget* table(const MainWindow& window) { return widget<QTableWidget>(window, "tableEthernet"); }

private slots:
    void initTestCase() { simulator.start(); }

    void init()
    {
        // Replacing the pointer deletes the previous test's directory, so settings never carry
        // over between tests.
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        environment = isolatedEnvironment(*scratch);
        environment.protocol = quickProtocol();
        environment.search = searchSimulatedModule;
        // Look-up and address reads go to the real protocol functions, which reach the simulator
        // on its loopback address.
        environment.lookUp = [](std::uint32_t address, const ProtocolOptions& options) {
            return lookUpModule(address, options);
        };
        environment.readAddress = [](const std::string& ip, const ProtocolOptions& options) {
            return readAddressConfiguration(ip, options);
        };
        prompts = RecordingPrompts();
    }

    void theSearchAtStartListsTheModuleAndItsSavedRegistration()
    {
        writeFile(QString::fromStdString(environment.settingsPath),
                  "<settings><networks>"
                  "<network controllertype=\"VIVED\"><networkname>Line 9</networkname>"
                  "<address>127.0.0.191</address></network>"
                  "<network controllertype=\"VIVED\"><networkname>Elsewhere</networkname>"
                  "<address>127.0.0.250</address></network>"
                  "</networks></settings>");
        MainWindow window(environment, prompts);
        const QTableWidget* ethernet = table(window);
        QCOMPARE(ethernet->rowCount(), 1);
        QCOMPARE(cell(ethernet, 0, 1), QStringLiteral("127.0.0.191"));
        QCOMPARE(cell(ethernet, 0, 2), QStringLiteral("Auto"));
        QCOMPARE(cell(ethernet, 0, 3), QStringLiteral("00-20-4A-00-00-BF"));
        QCOMPARE(cell(ethernet, 0, 4), QStringLiteral("VE20000191"));
        QCOMPARE(cell(ethernet, 0, 5), QStringLiteral("Line 9"));
        for (int column = 1; column <= 4; ++column)
            QVERIFY(!editable(ethernet, 0, column));
        QVERIFY(editable(ethernet, 0, 5));
        QVERIFY(cellCheckBox(ethernet, 0, 0)->isChecked());
        const auto* target = widget<QComboBox>(window, "cbTargetDevice");
        QCOMPARE(target->count(), 1);
        QCOMPARE(target->itemText(0), QStringLiteral("MAC: 00-20-4A-00-00-BF  IP: 127.0.0.191  ID: VE20000191"));
        QVERIFY(prompts.shown.empty());

        // Saving writes only the table's row, with its MAC and identity filled in, so the
        // undiscovered "Elsewhere" entry is dropped from the file.
        click(widget<QPushButton>(window, "btnSaveAll_Vived"));
        QCOMPARE(prompts.lastText(), QStringLiteral("Settings saved."));
        QCOMPARE(readFile(environment.settingsPath),
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<settings>\n"
                            " <networks>\n"
                            "  <network controllertype=\"VIVED\">\n"
                            "   <networkname>Line 9</networkname>\n"
                            "   <address>127.0.0.191</address>\n"
                            "   <mac>00-20-4A-00-00-BF</mac>\n"
                            "   <moduleid>VE20000191</moduleid>\n"
                            "  </network>\n"
                            " </networks>\n"
                            "</settings>\n"));
    }

    // The search returns the module twice, yet it gets one row. Searching again clears the tick
    // and lists the target device once.
    void aModuleAnsweringTwiceHasOneRowAndSearchStartsClean()
    {
        environment.search = [](const ProtocolOptions& options) {
            std::vector<DiscoveredModule> found = searchSimulatedModule(options);
            if (!found.empty())
                found.push_back(found.front());
            return found;
        };
        MainWindow window(environment, prompts);
        QTableWidget* ethernet = table(window);
        QCOMPARE(ethernet->rowCount(), 1);
        cellCheckBox(ethernet, 0, 0)->setChecked(true);

        click(widget<QPushButton>(window, "btnSearch"));
        QCOMPARE(ethernet->rowCount(), 1);
        QVERIFY(!cellCheckBox(ethernet, 0, 0)->isChecked());
        QCOMPARE(widget<QComboBox>(window, "cbTargetDevice")->count(), 1);
    }

    // An empty startup search leaves the table empty, and the counter records each look-up.
    void connectToIpAddsTheModuleOrSaysItFailed()
    {
        environment.search = [](const ProtocolOptions&) { return std::vector<DiscoveredModule>(); };
        int lookUps = 0;
        environment.lookUp = [&lookUps](std::uint32_t address, const ProtocolOptions& options) {
            ++lookUps;
            return lookUpModule(address, options);
        };
        MainWindow window(environment, prompts);
        QTableWidget* ethernet = table(window);
        QCOMPARE(ethernet->rowCount(), 0);
        auto* connectButton = widget<QPushButton>(window, "btnConnectToIP");

        struct Case {
            QString entered;
            QString reported;
            int lookUpsAfter;
            int rowsAfter;
        };
        const Case cases[] = {
            {EmptyAddress, "Failed to connect to device.", 1, 0},
            {"127.0.0.300", "Failed to connect to device.", 1, 0},  // not an address: nothing is sent
            {ModuleAddress, "Connection success.", 2, 1},
            {ModuleAddress, "Connection success.", 3, 1},  // already listed: no second row
        };
        for (const Case& c : cases) {
            // One text answer is queued. Each click shows the text prompt and then the result
            // message.
            prompts.texts = {c.entered};
            click(connectButton);
            QCOMPARE(prompts.shown.size(), std::size_t(2));
            QCOMPARE(prompts.shown[0].kind, QStringLiteral("text"));
            QCOMPARE(prompts.shown[0].title, QStringLiteral("Connet to IP"));
            QCOMPARE(prompts.shown[0].text, QStringLiteral("Enter the IP address"));
            QCOMPARE(prompts.shown[1].title, QStringLiteral("Connect to IP"));
            QCOMPARE(prompts.shown[1].text, c.reported);
            QCOMPARE(lookUps, c.lookUpsAfter);
            QCOMPARE(ethernet->rowCount(), c.rowsAfter);
            prompts.shown.clear();
        }
        QCOMPARE(cell(ethernet, 0, 2), QStringLiteral("Auto"));
        QCOMPARE(cell(ethernet, 0, 4), QStringLiteral("VE20000191"));

        // Cancelling the address dialog does nothing more.
        click(connectButton);
        // No text is queued, so the dialog ends as cancelled: one prompt and no look-up.
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(lookUps, 3);
    }

    void aFailingSearchIsReportedAndTheWindowStillOpens()
    {
        // The startup search throws too, but the window still opens and shows nothing. Only the
        // button's search reports the failure, as a critical "Error!".
        environment.search = [](const ProtocolOptions&) -> std::vector<DiscoveredModule> {
            throw std::runtime_error("cannot open a UDP socket");
        };
        MainWindow window(environment, prompts);
        QVERIFY(prompts.shown.empty());
        click(widget<QPushButton>(window, "btnSearch"));
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("critical"));
        QCOMPARE(prompts.shown[0].text, QStringLiteral("Error!"));
    }

    void clearAllUnticksEveryModuleOnlyWithConsent()
    {
        MainWindow window(environment, prompts);
        QTableWidget* ethernet = table(window);
        QCOMPARE(ethernet->rowCount(), 1);
        cellCheckBox(ethernet, 0, 0)->setChecked(true);
        // The answer queued here replies to the confirmation. A refusal leaves the tick, and
        // consent clears it.
        prompts.answers = {false};
        click(widget<QPushButton>(window, "btnClearAll_Vived"));
        QVERIFY(cellCheckBox(ethernet, 0, 0)->isChecked());
        prompts.answers = {true};
        click(widget<QPushButton>(window, "btnClearAll_Vived"));
        QVERIFY(!cellCheckBox(ethernet, 0, 0)->isChecked());
    }
};

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file itself.
QTEST_MAIN(EthernetTabTest)
#include "EthernetTabTest.moc"
