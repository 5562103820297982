// The Serial tab: which devices are listed, how the baud choice governs the
// name cell, Clear All, and the settings document it loads and saves.
#include "GuiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

using namespace KyraxRegistration;
using namespace KyraxRegistrationTest;

class SerialTabTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init can put a fresh directory in its place; the old one is deleted
    // along with its files.
    std::unique_ptr<QTemporaryDir> scratchDir;
    RegistrationEnvironment environment;
    RecordingPrompts prompts;

    QTableWidget* table(const MainWindow& window) { return widget<QTableWidget>(window, "tableSerial"); }

    // Searches column 0 for the device path; gives -1 when the device is not listed, which baud
    // turns into nullptr.
    int rowOf(const QTableWidget* serial, const QString& device)
    {
        for (int row = 0; row < serial->rowCount(); ++row)
            if (cell(serial, row, 0) == device)
                return row;
        return -1;
    }

    QComboBox* baud(const QTableWidget* serial, const QString& device)
    {
        const int row = rowOf(serial, device);
        // Column 1 holds the baud choice as a QComboBox cell widget.
        return row < 0 ? nullptr : qobject_cast<QComboBox*>(serial->cellWidget(row, 1));
    }

private slots:
    void init()
    {
        scratchDir = std::make_unique<QTemporaryDir>();  // each test its own files
        QVERIFY(scratchDir->isValid());
        environment = isolatedEnvironment(*scratchDir);
        // Clears recorded boxes and queued answers left over from the previous test.
        prompts = RecordingPrompts();
        // ttyS0 is real hardware, ttyS5 is a port the driver reports as
        // absent (type 0), ttyS7 does not open; the rest are not serial ports.
        for (const char* name : {"ttyS0", "ttyS5", "ttyS7", "ttyUSB0", "ttyUSB1", "tty0", "console", "ttyACM0"})
            writeFile(scratchDir->filePath(QStringLiteral("dev/") + QString::fromLatin1(name)), QByteArray());
        // ttyS0 probes as 4 and ttyS5 as 0, and every other path gives no value; the listing test
        // shows that only ttyS0 of the three ttyS files is kept.
        environment.serialProbe = [](const std::string& path) -> std::optional<int> {
            if (path.ends_with("/ttyS0"))
                return 4;
            if (path.ends_with("/ttyS5"))
                return 0;
            return std::nullopt;
        };
    }

    void theWindowShowsItsTitleTabsAndMenus()
    {
        MainWindow window(environment, prompts);
        QCOMPARE(window.windowTitle(), QStringLiteral("Kyrax Registration"));
        const auto* tabs = widget<QTabWidget>(window, "tabWidgetKyraxRegistration");
        QStringList names;
        for (int index = 0; index < tabs->count(); ++index)
            names << tabs->tabText(index);
        // Tab order as well as names is checked.
        QCOMPARE(names, (QStringList{"Serial", "Ethernet", "VIVED Configurator", "WIM"}));
        QCOMPARE(widget<QAction>(window, "actionSave")->text(), QStringLiteral("&Save"));
        QCOMPARE(widget<QAction>(window, "actionExit")->text(), QStringLiteral("E&xit"));
        QCOMPARE(widget<QAction>(window, "actionAbout")->text(), QStringLiteral("&About"));
        QVERIFY(!window.windowIcon().isNull());
    }

    void listsRealTtySPortsAndEveryTtyUsb()
    {
        MainWindow window(environment, prompts);
        const QTableWidget* serial = table(window);
        QStringList devices;
        for (int row = 0; row < serial->rowCount(); ++row) {
            devices << cell(serial, row, 0);
            // While a port is unregistered, its device cell and its name cell are both read-only.
            QVERIFY(!editable(serial, row, 0));
            QVERIFY(!editable(serial, row, 2));
            QCOMPARE(cell(serial, row, 2), QString());
            const auto* choice = qobject_cast<QComboBox*>(serial->cellWidget(row, 1));
            QVERIFY(choice);
            QCOMPARE(choice->currentText(), QStringLiteral("Not Registered"));
            // Eight entries in each box, with 460800 as the last one.
            QCOMPARE(choice->count(), 8);
            QCOMPARE(choice->itemText(7), QStringLiteral("460800"));
        }
        // Sorted so that the check does not depend on the order of the listing: of the eight files
        // only these three are listed.
        devices.sort();
        QCOMPARE(devices, (QStringList{"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
        QCOMPARE(serial->horizontalHeaderItem(1)->text(), QStringLiteral("Baud"));

        // A port that appears later is listed after "Refresh COM Ports".
        writeFile(scratchDir->filePath("dev/ttyUSB2"), QByteArray());
        click(widget<QPushButton>(window, "btnRefreshCOM"));
        // The three earlier rows plus ttyUSB2.
        QCOMPARE(serial->rowCount(), 4);
        QVERIFY(rowOf(serial, "/dev/ttyUSB2") >= 0);
    }

    void onlyRegisteredRowsAreSavedWithTheirNames()
    {
        MainWindow window(environment, prompts);
        window.show();
        QTableWidget* serial = table(window);

        baud(serial, "/dev/ttyUSB0")->setCurrentText("9600");
        const int first = rowOf(serial, "/dev/ttyUSB0");
        // Choosing a rate makes the name cell editable.
        QVERIFY(editable(serial, first, 2));
        serial->item(first, 2)->setText("Alpha");

        // A name typed while registered goes when the port is unregistered.
        baud(serial, "/dev/ttyS0")->setCurrentText("19200");
        const int second = rowOf(serial, "/dev/ttyS0");
        serial->item(second, 2)->setText("Beta");
        baud(serial, "/dev/ttyS0")->setCurrentText("Not Registered");
        QCOMPARE(cell(serial, second, 2), QString());
        QVERIFY(!editable(serial, second, 2));
        QCOMPARE(cell(serial, first, 2), QStringLiteral("Alpha"));

        // Only ttyUSB0 still has a rate, so only it is saved, and the save shows a single
        // information box.
        click(widget<QPushButton>(window, "btnSaveSettings"));
        QCOMPARE(prompts.shown.size(), std::size_t(1));
        QCOMPARE(prompts.shown[0].kind, QStringLiteral("information"));
        QCOMPARE(prompts.shown[0].title, QStringLiteral("Kyrax Registration"));
        QCOMPARE(prompts.shown[0].text, QStringLiteral("Settings saved."));
        // The exact bytes: a one-space indent per level, then name, port and rate in that order
        // inside an RS232IM network.
        QCOMPARE(readFile(environment.settingsPath),
                 QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<settings>\n"
                            " <networks>\n"
                            "  <network controllertype=\"RS232IM\">\n"
                            "   <networkname>Alpha</networkname>\n"
                            "   <comport>/dev/ttyUSB0</comport>\n"
                            "   <baud>9600</baud>\n"
                            "  </network>\n"
                            " </networks>\n"
                            "</settings>\n"));
    }

    void savingNothingWritesEmptyNetworksThroughTheFileMenu()
    {
        MainWindow window(environment, prompts);
        // The menu action saves in the same way; with nothing registered, networks is written as
        // an empty self-closing element.
        widget<QAction>(window, "actionSave")->trigger();
        QCOMPARE(prompts.lastText(), QStringLiteral("Settings saved."));
        QCOMPARE(readFile(environment.settingsPath), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                                "<settings>\n"
                                                                " <networks/>\n"
                                                                "</settings>\n"));
    }

    void savedRegistrationsComeBackAndUnknownPortsAreIgnored()
    {
        // The second entry names ttyS9, which is not listed; it adds no row, since the count stays
        // at three, and no box is shown.
        writeFile(QString::fromStdString(environment.settingsPath),
                  "<settings><networks>"
                  "<network controllertype=\"RS232IM\"><networkname>Line</networkname>"
                  "<comport>/dev/ttyUSB1</comport><baud>57600</baud></network>"
                  "<network controllertype=\"RS232IM\"><networkname>Gone</networkname>"
                  "<comport>/dev/ttyS9</comport><baud>9600</baud></network>"
                  "</networks></settings>");
        MainWindow window(environment, prompts);
        const QTableWidget* serial = table(window);
        QCOMPARE(serial->rowCount(), 3);
        const int row = rowOf(serial, "/dev/ttyUSB1");
        QCOMPARE(baud(serial, "/dev/ttyUSB1")->currentText(), QStringLiteral("57600"));
        QCOMPARE(cell(serial, row, 2), QStringLiteral("Line"));
        QVERIFY(editable(serial, row, 2));
        QCOMPARE(baud(serial, "/dev/ttyUSB0")->currentText(), QStringLiteral("Not Registered"));
        QVERIFY(prompts.shown.empty());
    }

    void aMalformedSettingsFileRegistersNothingAndSaysNothing()
    {
        // A truncated document: every port stays unregistered and no box is shown.
        writeFile(QString::fromStdString(environment.settingsPath), "<settings><networks><network");
        MainWindow window(environment, prompts);
        const QTableWidget* serial = table(window);
        for (int row = 0; row < serial->rowCount(); ++row)
            QCOMPARE(qobject_cast<QComboBox*>(serial->cellWidget(row, 1))->currentText(),
                     QStringLiteral("Not Registered"));
        QVERIFY(prompts.shown.empty());
    }

    void clearAllUnregistersOnlyWithConsent()
    {
        MainWindow window(environment, prompts);
        window.show();
        QTableWidget* serial = table(window);
        baud(serial, "/dev/ttyUSB0")->setCurrentText("115200");
        baud(serial, "/dev/ttyUSB1")->setCurrentText("230400");

        // Answered No: the rates already chosen stay as they were.
        prompts.answers = {false};
        click(widget<QPushButton>(window, "btnClearAllCOM"));
        QCOMPARE(prompts.shown.back().kind, QStringLiteral("yesno"));
        QCOMPARE(prompts.shown.back().text,
                 QStringLiteral("Are you sure you wish to unregister all serial ports for this machine?"));
        QCOMPARE(baud(serial, "/dev/ttyUSB0")->currentText(), QStringLiteral("115200"));

        // Answered Yes: every row goes back to Not Registered and its name cell is locked again.
        prompts.answers = {true};
        click(widget<QPushButton>(window, "btnClearAllCOM"));
        for (int row = 0; row < serial->rowCount(); ++row) {
            QCOMPARE(qobject_cast<QComboBox*>(serial->cellWidget(row, 1))->currentText(),
                     QStringLiteral("Not Registered"));
            QVERIFY(!editable(serial, row, 2));
        }
    }

    void aSettingsFileThatCannotBeWrittenIsReported()
    {
        // The settings directory's place is taken by a plain file.
        writeFile(scratchDir->filePath("home/.MarventisMetrology"), "not a directory");
        MainWindow window(environment, prompts);
        click(widget<QPushButton>(window, "btnSaveSettings"));
        QCOMPARE(prompts.shown.back().title, QStringLiteral("Kyrax Registration"));
        QCOMPARE(prompts.shown.back().text, QStringLiteral("ERROR: Unable to save settings."));
    }
};

QTEST_MAIN(SerialTabTest)
#include "SerialTabTest.moc"
