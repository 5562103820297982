// The WIM tab without a Bluetooth daemon (the tab is disabled, the rest
// works), the devices a scan lists, the settings applied to them, the end of
// a pairing, and the order of the saved document.
#include "GuiTestSupport.h"

#include <kyraxregistration/SettingsDocument.h>

#include <QComboBox>
#include <QPushButton>

using namespace KyraxRegistration;
using namespace KyraxRegistrationTest;

namespace {

// Two scan results shared by the tests. SecondWim has the same address as the network saved in the
// listing test, so that row picks up the saved registration.
const QBluetoothAddress FirstWim(QStringLiteral("00:1A:7D:DA:71:13"));
const QBluetoothAddress SecondWim(QStringLiteral("00:1A:7D:DA:71:27"));

// Builds a scan result from an address and a name, with the class-of-device value left at 0.
QBluetoothDeviceInfo device(const QBluetoothAddress& address, const char* name)
{
    return QBluetoothDeviceInfo(address, QString::fromLatin1(name), 0);
}

} // namespace

// Drives MainWindow's WIM tab directly. Devices are fed in through addBluetoothDevice and pairing
// results through WIMPairingDone rather than a real scan, so most of these tests need no Bluetooth
// adapter.
class WimTabTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can swap in a fresh directory for each test function. The old
    // directory and its files go away when the unique_ptr is reassigned.
    std::unique_ptr<QTemporaryDir> scratch;
    RegistrationEnvironment environment;
    RecordingPrompts prompts;
    // Each address the window asked a channel for, in order. The pairing test expects one entry
    // after a successful pairing and none after a refusal.
    std::vector<std::string> channelRequests;
    // The channel the fake lookup returns. It is 3 unless a test changes it, and the pairing data
    // uses -1 for "no channel found".
    int channel = 3;

    QTableWidget* table(const MainWindow& window) { return widget<QTableWidget>(window, "tableWIM"); }

private slots:
    // Runs before every test function, so each test starts with empty scratch files, no recorded
    // prompts and a channel lookup that answers 3.
    void init()
    {
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        environment = isolatedEnvironment(*scratch);
        channelRequests.clear();
        channel = 3;
        // Stands in for the real channel lookup. It reads channel when called, so a test can
        // change channel after init and still affect a window it builds later.
        environment.rfcommChannel = [this](const std::string& address) {
            channelRequests.push_back(address);
            return channel;
        };
        prompts = RecordingPrompts();
    }

    void withoutTheDaemonOnlyTheWimTabIsDisabled()
    {
        // This empty dev/ttyUSB0 in the scratch directory is what gives the serial table its
        // single row.
        writeFile(scratch->filePath("dev/ttyUSB0"), QByteArray());
        // No bluetoothDaemonRunning hook is set here, unlike in the scan test. The WIM table and
        // the scan button must come up disabled, the serial and Ethernet tabs stay usable, and no
        // message box is shown.
        MainWindow window(environment, prompts);
        QVERIFY(!table(window)->isEnabled());
        QVERIFY(!widget<QPushButton>(window, "btnScan")->isEnabled());
        QVERIFY(widget<QTableWidget>(window, "tableSerial")->isEnabled());
        QCOMPARE(widget<QTableWidget>(window, "tableSerial")->rowCount(), 1);
        QVERIFY(widget<QTableWidget>(window, "tableEthernet")->isEnabled());
        QVERIFY(widget<QPushButton>(window, "btnSearch")->isEnabled());
        QVERIFY(prompts.shown.empty());
    }

    void aScanWithoutAnAdapterEndsAndGivesTheButtonsBack()
    {
        // The daemon is said to run, but this machine has no Bluetooth adapter:
        // the scan fails, and the tab must not stay locked.
        environment.bluetoothDaemonRunning = [] { return true; };
        MainWindow window(environment, prompts);
        auto* scan = widget<QPushButton>(window, "btnScan");
        QVERIFY(table(window)->isEnabled());
        // The failed scan reports back asynchronously, so the button is polled for up to 20
        // seconds instead of being checked once.
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 20000);
        QVERIFY(widget<QPushButton>(window, "btnSaveSettingsBT")->isEnabled());
        QCOMPARE(table(window)->rowCount(), 0);
    }

    void onlyDevicesNamedWimAreListedWithTheirSavedRegistration()
    {
        // The saved document registers SecondWim as "Hand tools" on channel 5. Only that device's
        // row should therefore show a network name and a channel, and have its box ticked.
        writeFile(QString::fromStdString(environment.settingsPath),
                  "<settings><networks>"
                  "<network controllertype=\"WIM\"><networkname>Hand tools</networkname>"
                  "<address>00:1A:7D:DA:71:27</address><channel>5</channel></network>"
                  "</networks></settings>");
        MainWindow window(environment, prompts);
        const QTableWidget* wim = table(window);
        window.addBluetoothDevice(device(FirstWim, "WIM_0042"));
        // "wim_1" differs from the listed names only in letter case, and "Phone" does not look
        // like a WIM. Neither gets a row, which is why four additions leave two rows.
        window.addBluetoothDevice(device(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:99")), "wim_1"));
        window.addBluetoothDevice(device(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:98")), "Phone"));
        window.addBluetoothDevice(device(SecondWim, "WIM_0057"));

        QCOMPARE(wim->rowCount(), 2);
        // Columns 1 to 5 hold the address, the device name, the network name, the channel and the
        // paired state. Column 0 holds the check box.
        const QStringList expected[] = {{"00:1A:7D:DA:71:13", "WIM_0042", "", "", "No"},
                                        {"00:1A:7D:DA:71:27", "WIM_0057", "Hand tools", "5", "No"}};
        for (int row = 0; row < 2; ++row) {
            QCOMPARE((QStringList{cell(wim, row, 1), cell(wim, row, 2), cell(wim, row, 3), cell(wim, row, 4),
                                  cell(wim, row, 5)}),
                     expected[row]);
            QVERIFY(!editable(wim, row, 1));
            QVERIFY(!editable(wim, row, 2));
            // Of the text columns, only the network name can be edited by the user.
            QVERIFY(editable(wim, row, 3));
            QVERIFY(!editable(wim, row, 4));
            // Each row's check box stores its own row number in a property, and that number must
            // match the row's position.
            QCOMPARE(cellCheckBox(wim, row, 0)->property("WIM_ROW_INDEX").toInt(), row);
        }
        QVERIFY(!cellCheckBox(wim, 0, 0)->isChecked());
        QVERIFY(cellCheckBox(wim, 1, 0)->isChecked());
    }

    void theEndOfAPairingSetsTheRowAndTellsTheUser_data()
    {
        // Each data row gives the pairing result, the channel the lookup returns, the expected
        // prompt, and the expected check box state, paired cell and channel cell of the second
        // row.
        QTest::addColumn<bool>("paired");
        QTest::addColumn<int>("foundChannel");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("pairedCell");
        QTest::addColumn<QString>("channelCell");
        QTest::newRow("paired") << true << 3 << "information" << "WIM WIM_0057 registered." << true << "Yes" << "3";
        // The pairing succeeds but no channel is found (-1). The row is still marked paired, but
        // it is unticked, its channel stays empty and a connection failure is reported.
        QTest::newRow("no channel") << true << -1 << "critical" << "Failed to connect to WIM: WIM_0057" << false
                                    << "Yes" << "";
        // A refused pairing never asks for a channel, and the row stays "No".
        QTest::newRow("refused") << false << 3 << "critical" << "Failed to pair with WIM: WIM_0057" << false << "No"
                                 << "";
    }

    void theEndOfAPairingSetsTheRowAndTellsTheUser()
    {
        QFETCH(bool, paired);
        QFETCH(int, foundChannel);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, checked);
        QFETCH(QString, pairedCell);
        QFETCH(QString, channelCell);
        // Set before the window is built; the lambda reads it at the moment WIMPairingDone asks.
        channel = foundChannel;
        MainWindow window(environment, prompts);
        QTableWidget* wim = table(window);
        window.addBluetoothDevice(device(FirstWim, "WIM_0042"));
        window.addBluetoothDevice(device(SecondWim, "WIM_0057"));
        // The row is ticked beforehand, so the cases that expect it unticked show that
        // WIMPairingDone cleared it.
        cellCheckBox(wim, 1, 0)->setChecked(true);

        // Unpaired stands for the refused case. Paired covers both the success case and the
        // no-channel case.
        window.WIMPairingDone(SecondWim, paired ? QBluetoothLocalDevice::Paired : QBluetoothLocalDevice::Unpaired);
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(prompts.shown[0].kind, kind);
        QCOMPARE(prompts.shown[0].title, QStringLiteral("WIM Registration"));
        QCOMPARE(prompts.shown[0].text, message);
        QCOMPARE(cellCheckBox(wim, 1, 0)->isChecked(), checked);
        QCOMPARE(cell(wim, 1, 5), pairedCell);
        QCOMPARE(cell(wim, 1, 4), channelCell);
        QCOMPARE(channelRequests.size(), std::size_t(paired ? 1 : 0));
        if (paired)
            QCOMPARE(channelRequests[0], std::string("00:1A:7D:DA:71:27"));
        // The other row is left alone.
        QCOMPARE(cell(wim, 0, 5), QStringLiteral("No"));
        // Whatever the outcome of the pairing, the save button is usable afterwards.
        QVERIFY(widget<QPushButton>(window, "btnSaveSettingsBT")->isEnabled());
    }

    void twoWimsAndASerialPortAreSavedSerialFirst()
    {
        writeFile(scratch->filePath("dev/ttyUSB0"), QByteArray());
        MainWindow window(environment, prompts);
        window.show();
        QTableWidget* wim = table(window);
        window.addBluetoothDevice(device(FirstWim, "WIM_0042"));
        window.addBluetoothDevice(device(SecondWim, "WIM_0057"));
        for (int row = 0; row < 2; ++row) {
            cellCheckBox(wim, row, 0)->setChecked(true);
            // Each row is ticked and then reported as AuthorizedPaired. Both rows therefore get
            // channel 3 from the fake lookup and both are included in the save.
            window.WIMPairingDone(row == 0 ? FirstWim : SecondWim, QBluetoothLocalDevice::AuthorizedPaired);
        }
        wim->item(0, 3)->setText("Tools A");
        QTableWidget* serial = widget<QTableWidget>(window, "tableSerial");
        // In the serial row, the baud rate is chosen through the combo box in column 1 and the
        // network name is typed into column 2.
        qobject_cast<QComboBox*>(serial->cellWidget(0, 1))->setCurrentText("38400");
        serial->item(0, 2)->setText("Bench");

        // Clearing the pairing prompts means that lastText can only come from the save.
        prompts.shown.clear();
        click(widget<QPushButton>(window, "btnSaveSettingsBT"));
        QCOMPARE(prompts.lastText(), QStringLiteral("Settings saved."));
        const Registrations saved = readSettingsDocument(environment.settingsPath);
        QCOMPARE(saved.serial.size(), std::size_t(1));
        QCOMPARE(saved.wim.size(), std::size_t(2));
        Registrations expected;
        expected.serial = {{"/dev/ttyUSB0", "38400", "Bench"}};
        expected.wim = {{"00:1A:7D:DA:71:13", "3", "Tools A"}, {"00:1A:7D:DA:71:27", "3", ""}};
        // The written bytes must equal the document the support code builds from the same
        // registrations, so values, layout and order all have to match exactly.
        const QByteArray written = readFile(environment.settingsPath);
        QCOMPARE(written, QByteArray::fromStdString(settingsDocumentText(expected)));
        // The serial network (RS232IM) must come before the WIM entries in the file.
        QVERIFY(written.indexOf("RS232IM") < written.indexOf("\"WIM\""));
    }
};

QTEST_MAIN(WimTabTest)
#include "WimTabTest.moc"
