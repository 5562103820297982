// One run of each mode tab against the bench, and closing the window while a
// collection runs.
#include "TestAppSupport.h"

#include "AllResultsDialog.h"
#include "DynamicWidget.h"
#include "KyraxModuleWidget.h"
#include "ReadBurstWidget.h"
#include "ReadingPlot.h"
#include "ReferenceMarkWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace KyraxLibraryTestTest;
using namespace KyraxLibrary;

namespace {

QWidget* tab(BenchWindow& bench, const char* name)
{
    return bench.find<QWidget>(name);
}

// A missing child stops the run with its name instead of handing a null pointer to the next call.
template <typename Widget>
Widget* in(QWidget* parent, const char* name)
{
    auto* found = parent->findChild<Widget*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// The module tables hold a QCheckBox widget in their cells, and column 1 is the one that selects a
// row's module. qobject_cast gives null if the cell holds anything else.
QCheckBox* cellCheckBox(QTableWidget* table, int row, int column)
{
    return qobject_cast<QCheckBox*>(table->cellWidget(row, column));
}

// The probe alone on the network, at high speed, as the streaming needs:
// Clear Modules, Add Module by its identity, and Set Speed.
void onlyTheProbeAtHighSpeed(BenchWindow& bench, const char* probe)
{
    QTest::mouseClick(bench.find<QPushButton>("btnClearModules"), Qt::LeftButton);
    // The identity is handed to the bench's prompts before the click, so Add Module takes it as
    // the text it asks for. Clearing first makes it the only entry, as the comparison checks.
    bench.prompts.texts = {QString::fromLatin1(probe)};
    QTest::mouseClick(bench.find<QPushButton>("btnAddModule"), Qt::LeftButton);
    QCOMPARE(bench.moduleIds(), QStringList{QString::fromLatin1(probe)});
    auto* speeds = bench.find<QListWidget>("listSpeeds");
    // QList::value(0) gives null when no item reads High, which would leave no speed selected.
    speeds->setCurrentItem(speeds->findItems(QStringLiteral("High"), Qt::MatchExactly).value(0));
    QTest::mouseClick(bench.find<QPushButton>("btnSetSpeed"), Qt::LeftButton);
}

// Settings for a dynamic collection of the first module.
void setUpDynamic(QWidget* dynamicTab, int syncs)
{
    // Syncs sets the collection length: 200 gives 200 samples in the complete run, and 0 is used
    // for the run closed while streaming. One module means only the first in the list, which
    // callers have made the probe. Enable is clicked before Prepare.
    in<QSpinBox>(dynamicTab, "spinSyncs")->setValue(syncs);
    in<QSpinBox>(dynamicTab, "spinModules")->setValue(1);
    QTest::mouseClick(in<QPushButton>(dynamicTab, "btnEnable"), Qt::LeftButton);
    QTest::mouseClick(in<QPushButton>(dynamicTab, "btnPrepare"), Qt::LeftButton);
}

} // namespace

class ModeTabsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }

    void referenceMarkSearchLearnsAndRecallsTheMark()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        auto* widget = bench.find<KyraxLibraryTest::ReferenceMarkWidget>("ReferenceMarkWidget");
        auto* find = in<QPushButton>(widget, "btnFindRefMark");
        // The reference-mark group follows the selected module: disabled for the probe, enabled
        // for K3LE000102, which the searches then use.
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3DP000101"));
        QVERIFY(!in<QGroupBox>(widget, "groupRefMark")->isEnabled());
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3LE000102"));
        QVERIFY(in<QGroupBox>(widget, "groupRefMark")->isEnabled());
        // Reads that module's simulator state afresh on each call.
        auto module = [&] { return bench.controller(Eth2).moduleById("K3LE000102").state(); };

        struct Case {
            const char* mode;
            const char* result;
        };
        // Learn runs with the result in counts and Recall with it in units. The units run comes
        // last, which the label check after the loop relies on.
        for (const Case& c : {Case{"Learn", "radioRefMarkCounts"}, Case{"Recall", "radioRefMarkUnits"}}) {
            in<QComboBox>(widget, "comboMode")->setCurrentText(c.mode);
            in<QRadioButton>(widget, c.result)->setChecked(true);
            QTest::mouseClick(find, Qt::LeftButton);
            QVERIFY(widget->Searching());
            // Right after the click the module may already have found the mark, so either flag
            // passes.
            QVERIFY(module().refMarkSearching || module().refMarkFound);
            // QTRY polls the label, processing events, for up to WaitMs.
            QTRY_COMPARE_WITH_TIMEOUT(in<QLabel>(widget, "labelRefMarkState")->text(), QStringLiteral("Found"), WaitMs);
            QVERIFY(module().refMarkFound);
            QVERIFY(!in<QLabel>(widget, "labelRefMarkReading")->text().isEmpty());
            QVERIFY(find->isEnabled());
        }
        // After Recall in units, the reading label carries the module's unit of measure, fetched
        // by the module's index in the list.
        QVERIFY(in<QLabel>(widget, "labelRefMarkReading")->text().contains(
            QString::fromStdString(bench.network(Eth2)->GetModule(bench.moduleIds().indexOf("K3LE000102"))->UnitsOfMeasure())));

        // Starting and then stopping at once must leave the widget idle, with Find enabled again
        // and no error box.
        QTest::mouseClick(find, Qt::LeftButton);
        QTest::mouseClick(in<QPushButton>(widget, "btnStopRefMark"), Qt::LeftButton);
        QVERIFY(!widget->Searching());
        QVERIFY(find->isEnabled());
        QVERIFY(bench.prompts.criticals().empty());
    }

    void bufferedRunCollectsReadingsShownInTheResults()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        QWidget* buffered = tab(bench, "tabBuffered");
        auto* modules = in<QTableWidget>(buffered, "tableModules");
        // The table has one row per module the network holds, and the probe's row is found by its
        // index in the module list.
        QCOMPARE(modules->rowCount(), bench.network(Eth2)->ModuleCount());
        const int probe = bench.moduleIds().indexOf("K3DP000101");
        QVERIFY(cellCheckBox(modules, probe, 1)->isEnabled());
        cellCheckBox(modules, probe, 1)->setChecked(true);
        QTest::mouseClick(in<QPushButton>(buffered, "btnStart"), Qt::LeftButton);
        // QVERIFY2 prints the last critical prompt's text when the check fails.
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));
        const std::string id = "K3DP000101";
        // The simulator counts readings the module took into its buffer. Waiting for three before
        // Stop gives the host something to collect.
        QTRY_VERIFY_WITH_TIMEOUT(bench.controller(Eth2).moduleById(id).state().bufferedTaken >= 3, WaitMs);
        QTest::mouseClick(in<QPushButton>(buffered, "btnStop"), Qt::LeftButton);
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));

        // Stop collected the buffered readings into the host's module. The results dialog must
        // show exactly that many rows, the first naming the probe in column 0.
        const int collected = bench.network(Eth2)->GetModuleByID(id)->Buffered()->BufferedDataLength();
        QVERIFY(collected >= 3);
        QTest::mouseClick(in<QPushButton>(buffered, "btnAllResults"), Qt::LeftButton);
        auto* dialog = buffered->findChild<KyraxLibraryTest::AllResultsDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("All Results"));
        QCOMPARE(dialog->table()->rowCount(), collected);
        QCOMPARE(dialog->table()->item(0, 0)->text(), QString::fromStdString(id));
    }

    void differenceRunFillsTheResultsTable()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        QWidget* difference = tab(bench, "tabDifference");
        const int probe = bench.moduleIds().indexOf("K3DP000101");
        cellCheckBox(in<QTableWidget>(difference, "tableModules"), probe, 1)->setChecked(true);
        QTest::mouseClick(in<QPushButton>(difference, "btnStart"), Qt::LeftButton);
        QCOMPARE(in<QLabel>(difference, "labelStatus")->text(), QStringLiteral("Started"));
        const std::string id = "K3DP000101";
        // Waits for the simulator to put the module's difference measurement in its running phase
        // before reading.
        QTRY_VERIFY_WITH_TIMEOUT(bench.controller(Eth2).moduleById(id).state().difference ==
                                     kyraxsim::ModuleState::DifferencePhase::Running,
                                 WaitMs);
        // Read while running, then stopped: the stop reads the final results.
        QTest::mouseClick(in<QPushButton>(difference, "btnReadDifference"), Qt::LeftButton);
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));
        auto* results = in<QTableWidget>(difference, "tableResults");
        // There is one row per selected module. Reading while running and again on Stop both
        // refresh that row rather than adding one.
        QCOMPARE(results->rowCount(), 1);
        QTest::mouseClick(in<QPushButton>(difference, "btnStop"), Qt::LeftButton);
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));
        QCOMPARE(in<QLabel>(difference, "labelStatus")->text(), QStringLiteral("Stopped"));
        QCOMPARE(results->rowCount(), 1);
        const DifferenceResults r = bench.network(Eth2)->GetModuleByID(id)->Difference()->Results();
        QVERIFY(r.readingCount > 0);
        // Column 1 shows the reading count and column 6 the maximum in counts. The host's count
        // equals the number of readings the simulated module took, so the final read covered them
        // all.
        QCOMPARE(results->item(0, 1)->text(), QString::number(r.readingCount));
        QCOMPARE(results->item(0, 6)->text(), QString::number(r.maxCounts));
        QVERIFY(r.maxCounts >= r.minCounts);
        QCOMPARE(static_cast<std::uint64_t>(r.readingCount),
                 bench.controller(Eth2).moduleById(id).state().differenceReadings);
    }

    void dynamicRunShowsTheCollectionInTableAndPlot()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        // The dynamic stream runs with the probe alone at high speed.
        onlyTheProbeAtHighSpeed(bench, "K3DP000101");
        QWidget* dynamic = tab(bench, "tabDynamic");
        setUpDynamic(dynamic, 200);
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));
        QTest::mouseClick(in<QPushButton>(dynamic, "btnStart"), Qt::LeftButton);
        auto* widget = bench.find<KyraxLibraryTest::DynamicWidget>("DynamicWidget");
        // Watching ends when the collection finishes. 200 syncs give 200 rows, 200 plot points
        // under the module's identity, and exactly 200 samples sent by the simulated controller.
        QTRY_VERIFY_WITH_TIMEOUT(!widget->Watching(), WaitMs);
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));

        QCOMPARE(in<QLabel>(dynamic, "labelState")->text(), QStringLiteral("Complete"));
        QCOMPARE(in<QTableWidget>(dynamic, "tableResults")->rowCount(), 200);
        const QString id = QString::fromStdString(bench.network(Eth2)->GetModule(0)->ModuleID());
        QCOMPARE(widget->plot()->pointCount(id), 200);
        QCOMPARE(bench.controller(Eth2).dynamicStream().samplesSent, std::uint64_t(200));
        // Column 1 of the first table row must match the network's first stored reading in counts.
        const int first = bench.network(Eth2)->Dynamic()->DynamicData()->GetReadingInCounts(0, 0);
        QCOMPARE(in<QTableWidget>(dynamic, "tableResults")->item(0, 1)->text(), QString::number(first));
    }

    void dynamicStartWithoutPreparationShowsTheDynamicModeBox()
    {
        BenchWindow bench;
        // On the Ethi network, 31 modules and Prepare without Enable give exactly one critical
        // box, titled Dynamic Mode, with a non-empty message.
        bench.connectAndDiscover(Ethi);
        QWidget* dynamic = tab(bench, "tabDynamic");
        in<QSpinBox>(dynamic, "spinModules")->setValue(31);
        QTest::mouseClick(in<QPushButton>(dynamic, "btnPrepare"), Qt::LeftButton);
        const auto boxes = bench.prompts.criticals();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Dynamic Mode"));
        QVERIFY(!boxes[0].text.isEmpty());
    }

    void readburstReadsEveryModuleOnceAndContinuously()
    {
        BenchWindow bench;
        // The USB bench gives three rows. Row 0 shows module 0's identity and its last readburst
        // in counts.
        bench.connectAndDiscover(Usb);
        QWidget* readburst = tab(bench, "tabReadburst");
        QTest::mouseClick(in<QPushButton>(readburst, "btnReadCounts"), Qt::LeftButton);
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));
        auto* table = in<QTableWidget>(readburst, "tableReadings");
        QCOMPARE(table->rowCount(), 3);
        KyraxModule* first = bench.network(Usb)->GetModule(0);
        QCOMPARE(table->item(0, 0)->text(), QString::fromStdString(first->ModuleID()));
        QCOMPARE(table->item(0, 1)->text(), QString::number(first->LastReadburst_InCounts()));

        auto* widget = bench.find<KyraxLibraryTest::ReadBurstWidget>("ReadBurstWidget");
        // With Continuous checked, Read Units reads repeatedly. The wait needs one plot series per
        // module and at least five points for the first.
        in<QCheckBox>(readburst, "checkContinuous")->setChecked(true);
        QTest::mouseClick(in<QPushButton>(readburst, "btnReadUnits"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(widget->plot()->seriesCount() == 3 &&
                                     widget->plot()->pointCount(QString::fromStdString(first->ModuleID())) >= 5,
                                 WaitMs);
        in<QCheckBox>(readburst, "checkContinuous")->setChecked(false);
        QVERIFY(bench.prompts.criticals().empty());
    }

    void closingDuringADynamicCollectionStopsItAndDisconnects()
    {
        BenchWindow bench;
        // Two networks are connected so that closing is seen to disconnect the idle USB one as
        // well as the streaming one.
        bench.connectAndDiscover(Usb);
        bench.connectAndDiscover(Eth2);
        onlyTheProbeAtHighSpeed(bench, "K3DP000101");
        setUpDynamic(tab(bench, "tabDynamic"), 0);
        QTest::mouseClick(in<QPushButton>(tab(bench, "tabDynamic"), "btnStart"), Qt::LeftButton);
        // The window is closed only once the simulated controller is streaming.
        QTRY_VERIFY_WITH_TIMEOUT(bench.controller(Eth2).dynamicStream().streaming, WaitMs);
        // The streaming network's modules are not asked anything meanwhile.
        bench.moduleList()->setCurrentRow(0);

        // Closing stops the collection in the window's server, ends the simulator's stream, drops
        // every Eth2 connection and disconnects the USB network too. The stream and connection
        // checks poll because those end on the controller's side after the close.
        bench.window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.window->isVisible(), WaitMs);
        QVERIFY(!bench.window->server().DynamicInProgress());
        QTRY_VERIFY_WITH_TIMEOUT(!bench.controller(Eth2).dynamicStream().streaming, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(bench.controller(Eth2).connectionCount(), 0, WaitMs);
        QVERIFY(!bench.network(Usb)->IsConnected());
        QVERIFY2(bench.prompts.criticals().empty(), qPrintable(bench.prompts.lastCritical()));
    }

    void closingDuringContinuousReadingEndsIt()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        // Continuous reading of the selected module. A plot series shows readings have arrived
        // before the close.
        QTest::mouseClick(bench.find<QPushButton>("btnStartContinuous"), Qt::LeftButton);
        auto* widget = bench.find<KyraxLibraryTest::KyraxModuleWidget>("KyraxModuleWidget");
        QTRY_VERIFY_WITH_TIMEOUT(widget->plot()->seriesCount() == 1, WaitMs);
        bench.window->close();
        // Unlike the dynamic case, these are checked at once without polling: closing must end
        // continuous reading and disconnect before close returns.
        QVERIFY(!widget->Continuous());
        QVERIFY(!bench.network(Eth2)->IsConnected());
        QVERIFY(bench.prompts.criticals().empty());
    }
};

// Generates main running each private slot as a test. The .moc include serves the Q_OBJECT class
// declared in this .cpp.
QTEST_MAIN(ModeTabsTest)
#include "ModeTabsTest.moc"
