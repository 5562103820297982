// The server tab (connections, error decoding) and the network tab (speeds,
// discovery, module order, refused operations, documents) against the bench.
#include "TestAppSupport.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

using namespace KyraxLibraryTestTest;
using namespace KyraxLibrary;

// Each slot builds its own BenchWindow, so the connections, faults and prompt answers set in one
// test do not reach another.
class ServerNetworkTabsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test, so every bench starts from the same isolated settings.
    void initTestCase() { isolateSettings(); }

    void rowButtonConnectsAndDisconnectsOneNetwork()
    {
        BenchWindow bench;
        QTableWidget* table = bench.networkTable();
        // Four rows, one per bench network; column 0 holds the name, column 2 the text under test
        // and column 3 the connection state.
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Network Name"));
        QCOMPARE(table->item(Eth2, 0)->text(), QStringLiteral("eth2"));
        QCOMPARE(table->item(Eth2, 2)->text(), QStringLiteral("VIVED"));
        QCOMPARE(table->item(Eth2, 3)->text(), QStringLiteral("Disconnected"));

        QTest::mouseClick(bench.connectButton(Eth2), Qt::LeftButton);
        QCOMPARE(table->item(Eth2, 3)->text(), QStringLiteral("Connected"));
        QCOMPARE(bench.connectButton(Eth2)->text(), QStringLiteral("Disconnect"));
        // The table updates at once, but the simulator's connection count is polled until WaitMs
        // passes.
        QTRY_COMPARE_WITH_TIMEOUT(bench.controller(Eth2).connectionCount(), 1, WaitMs);
        // Connecting Eth2 must leave the other rows untouched.
        QCOMPARE(table->item(Ethi, 3)->text(), QStringLiteral("Disconnected"));

        QTest::mouseClick(bench.connectButton(Eth2), Qt::LeftButton);
        QCOMPARE(table->item(Eth2, 3)->text(), QStringLiteral("Disconnected"));
        QCOMPARE(bench.connectButton(Eth2)->text(), QStringLiteral("Connect"));
        QTRY_COMPARE_WITH_TIMEOUT(bench.controller(Eth2).connectionCount(), 0, WaitMs);
        QVERIFY(bench.prompts.criticals().empty());
    }

    void connectAllNamesTheFailureAndConnectsTheRest()
    {
        BenchWindow bench;
        // Ethi refuses connections, so connect-all must report one failure and still connect the
        // other networks.
        bench.controller(Ethi).faults().refuseConnections(true);
        QTest::mouseClick(bench.find<QPushButton>("btnConnectAll"), Qt::LeftButton);
        const auto boxes = bench.prompts.criticals();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Error!"));
        QCOMPARE(boxes[0].text, QStringLiteral("Failed to connect to all network(s)."));
        QCOMPARE(bench.networkTable()->item(Eth2, 3)->text(), QStringLiteral("Connected"));
        QCOMPARE(bench.networkTable()->item(Ethi, 3)->text(), QStringLiteral("Disconnected"));

        QTest::mouseClick(bench.find<QPushButton>("btnDisconnectAll"), Qt::LeftButton);
        // Ethi never connected, so only the three other rows are checked after disconnect-all.
        for (int row : {Eth2, Serial, Usb})
            QCOMPARE(bench.networkTable()->item(row, 3)->text(), QStringLiteral("Disconnected"));
    }

    void decodeErrorAsksForTheCodeAndShowsItsText()
    {
        BenchWindow bench;
        // The queued integer 255 answers the code prompt, so the action shows two prompts: the
        // question and then the decoded text.
        bench.prompts.integers = {255};
        bench.find<QAction>("action_Decode_Error")->trigger();
        QCOMPARE(bench.prompts.shown.size(), std::size_t(2));
        QCOMPARE(bench.prompts.shown[0].title, QStringLiteral("Kyrax Error Decoder"));
        QCOMPARE(bench.prompts.shown[0].text, QStringLiteral("Please enter the error code."));
        // The expected text comes from the server's own decoder, so the test checks how it is
        // shown, not its wording.
        const QString description = QString::fromStdString(bench.window->server().GetErrorDescription(255));
        QVERIFY(!description.isEmpty());
        QCOMPARE(bench.prompts.shown[1].text, QStringLiteral("Error Decode:\n") + description);
    }

    void speedIsSetFromTheListAndRefusedWithoutAChoice()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        QCOMPARE(bench.find<QLabel>("labelCapUltraHighSpeed")->text(), QStringLiteral("Yes"));
        QCOMPARE(bench.find<QLabel>("labelCurrentSpeed")->text(), QStringLiteral("Low"));
        auto* speeds = bench.find<QListWidget>("listSpeeds");
        // Row -1 clears the selection, so setting a speed must be refused with the named message.
        speeds->setCurrentRow(-1);
        QTest::mouseClick(bench.find<QPushButton>("btnSetSpeed"), Qt::LeftButton);
        QCOMPARE(bench.prompts.criticals().back().text, QStringLiteral("A speed to set has not been selected."));

        const QList<QListWidgetItem*> high = speeds->findItems(QStringLiteral("High"), Qt::MatchExactly);
        QCOMPARE(high.size(), 1);
        speeds->setCurrentItem(high[0]);
        QTest::mouseClick(bench.find<QPushButton>("btnSetSpeed"), Qt::LeftButton);
        QCOMPARE(bench.find<QLabel>("labelCurrentSpeed")->text(), QStringLiteral("High"));
        // The new speed must reach both the label and the simulated bus.
        QCOMPARE(bench.controller(Eth2).busSpeed(), kyraxsim::Speed::High);
    }

    void notifyAddsTheAnnouncingModule()
    {
        BenchWindow bench;
        // Serial is made current and connected without discovery, so the one module in the list
        // can only have come from Notify.
        bench.networkTable()->setCurrentCell(Serial, 0);
        QTest::mouseClick(bench.connectButton(Serial), Qt::LeftButton);
        QTest::mouseClick(bench.find<QPushButton>("btnNotify"), Qt::LeftButton);
        QCOMPARE(bench.moduleList()->count(), 1);
        QCOMPARE(bench.network(Serial)->ModuleCount(), 1);
    }

    void moveUpAndDownReorderTheBusAndKeepTheModuleSelected()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Serial);
        // Discovery order on Serial is fixed.
        QCOMPARE(bench.moduleIds(), (QStringList{"K1DP000301", "K2DO000302", "K2DP000303"}));

        bench.moduleList()->setCurrentRow(2);
        QTest::mouseClick(bench.find<QPushButton>("btnMoveUp"), Qt::LeftButton);
        QCOMPARE(bench.moduleIds(), (QStringList{"K1DP000301", "K2DP000303", "K2DO000302"}));
        // The selection follows the moved module to its new row.
        QCOMPARE(bench.moduleList()->currentRow(), 1);
        // Bus addresses start at 1, so row r holds address r + 1: K2DP000303 in row 1 gets 2, and
        // K2DO000302 in row 2 gets 3.
        QCOMPARE(bench.controller(Serial).moduleById("K2DP000303").address(), 2);
        QCOMPARE(bench.controller(Serial).moduleById("K2DO000302").address(), 3);

        bench.moduleList()->setCurrentRow(0);
        QTest::mouseClick(bench.find<QPushButton>("btnMoveDown"), Qt::LeftButton);
        QCOMPARE(bench.moduleIds(), (QStringList{"K2DP000303", "K1DP000301", "K2DO000302"}));
        QCOMPARE(bench.moduleList()->currentRow(), 1);
        QCOMPARE(bench.controller(Serial).moduleById("K1DP000301").address(), 2);

        // The last module cannot go further down.
        bench.moduleList()->setCurrentRow(2);
        // Moving the last row down changes nothing and must not raise an error box.
        QTest::mouseClick(bench.find<QPushButton>("btnMoveDown"), Qt::LeftButton);
        QCOMPARE(bench.moduleIds(), (QStringList{"K2DP000303", "K1DP000301", "K2DO000302"}));
        QVERIFY(bench.prompts.criticals().empty());
    }

    void deleteAndClearEmptyTheList()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Usb);
        QStringList ids = bench.moduleIds();
        QCOMPARE(ids.size(), 3);
        bench.moduleList()->setCurrentRow(0);
        QTest::mouseClick(bench.find<QPushButton>("btnDeleteModule"), Qt::LeftButton);
        ids.removeFirst();
        QCOMPARE(bench.moduleIds(), ids);
        // After the first row is deleted, the library's module 0 must be the id that moved up into
        // row 0.
        QCOMPARE(QString::fromStdString(bench.network(Usb)->GetModule(0)->ModuleID()), ids[0]);
        QTest::mouseClick(bench.find<QPushButton>("btnClearModules"), Qt::LeftButton);
        QCOMPARE(bench.moduleList()->count(), 0);
        QCOMPARE(bench.network(Usb)->ModuleCount(), 0);
    }

    void refusedOperationsShowTheLibrarysMessage()
    {
        BenchWindow bench;
        bench.networkTable()->setCurrentCell(Ethi, 0);
        QTest::mouseClick(bench.find<QPushButton>("btnNotify"), Qt::LeftButton);
        const auto boxes = bench.prompts.criticals();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Error!"));
        QCOMPARE(boxes[0].text, QStringLiteral("Network must be connected and idle before commencing an Kyrax Identify"));
    }

    void savedDocumentLoadsTheSameModulesBackInTheirOrder()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Usb);
        bench.moduleList()->setCurrentRow(0);
        // The order is changed before saving, so loading must restore the saved order rather than
        // the discovery order.
        QTest::mouseClick(bench.find<QPushButton>("btnMoveDown"), Qt::LeftButton);
        const QStringList ids = bench.moduleIds();
        QVERIFY(ids.size() > 1);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name is given without an extension, and the file must appear with .xml added.
        bench.prompts.file = dir.filePath(QStringLiteral("bench"));
        QTest::mouseClick(bench.find<QPushButton>("btnSaveXML"), Qt::LeftButton);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("bench.xml"))));

        QTest::mouseClick(bench.find<QPushButton>("btnClearModules"), Qt::LeftButton);
        QCOMPARE(bench.moduleList()->count(), 0);
        bench.prompts.file = dir.filePath(QStringLiteral("bench.xml"));
        QTest::mouseClick(bench.find<QPushButton>("btnLoadXML"), Qt::LeftButton);
        QVERIFY(bench.prompts.criticals().empty());
        QCOMPARE(bench.moduleIds(), ids);
        // ModuleCount is compared with ids.size(), so loading must add each saved module to the
        // library exactly once.
        QCOMPARE(bench.network(Usb)->ModuleCount(), ids.size());
    }

    void documentButtonsAskForAFileAndReportFailuresUnderTheirTitles()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Usb);
        // A path in a directory that does not exist makes the save fail after the file prompt has
        // been answered.
        bench.prompts.file = QStringLiteral("/nonexistent/bench");
        QTest::mouseClick(bench.find<QPushButton>("btnSaveXML"), Qt::LeftButton);
        QCOMPARE(bench.prompts.shown.back().kind, QStringLiteral("critical"));
        QCOMPARE(bench.prompts.shown.back().title, QStringLiteral("Error Saving File"));
        QCOMPARE(bench.prompts.shown.back().text, QStringLiteral("Error Writing XML document"));
        // The prompt before the error is the file dialog, with its title and file filter text.
        const Prompt& asked = bench.prompts.shown[bench.prompts.shown.size() - 2];
        QCOMPARE(asked.title, QStringLiteral("Save Kyrax XML"));
        QCOMPARE(asked.text, QStringLiteral("Kyrax XML files (*.xml)"));

        bench.prompts.file = QStringLiteral("/nonexistent/bench.xml");
        QTest::mouseClick(bench.find<QPushButton>("btnLoadXML"), Qt::LeftButton);
        QCOMPARE(bench.prompts.shown.back().title, QStringLiteral("Error Loading File"));
        QCOMPARE(bench.prompts.shown.back().text, QStringLiteral("Error Reading XML document"));
        // Loading shows its own dialog title before reporting the failure under its own error
        // title.
        QCOMPARE(bench.prompts.shown[bench.prompts.shown.size() - 2].title, QStringLiteral("Open Kyrax XML"));
    }
};

QTEST_MAIN(ServerNetworkTabsTest)
#include "ServerNetworkTabsTest.moc"
