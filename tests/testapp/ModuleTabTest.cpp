// The module tab: information, single and continuous readings, the reading
// timer, the failure box, and the DP and DIM settings reaching the simulated
// modules.
#include "TestAppSupport.h"

#include "KyraxModuleWidget.h"
#include "ModuleAGMWidget.h"
#include "ModuleDIMWidget.h"
#include "ModuleDIO2Widget.h"
#include "ModuleDIOMWidget.h"
#include "ModuleDPwidget.h"
#include "ModuleEIMWidget.h"
#include "ModuleLEWidget.h"
#include "ModuleLTAWidget.h"
#include "ModuleLTHWidget.h"
#include "ReadingPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QRadioButton>

using namespace KyraxLibraryTestTest;
using namespace KyraxLibrary;

namespace {

// Chooses an entry as a user does: the widgets act on activation only.
void choose(QComboBox* combo, const QString& text)
{
    // findText matches the whole visible text with Qt's default exact, case-sensitive flags. If no
    // entry matches, QVERIFY2 records the failure and returns from this helper only, so the
    // calling test keeps running.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text + " is not offered"));
    // The index is set first so that handlers reading currentText or currentIndex during activated
    // see the new entry. setCurrentIndex emits only currentIndexChanged, never activated, so the
    // signal is then invoked by name.
    combo->setCurrentIndex(index);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
}

// Clicks a check box on its indicator: a box that spans a wide form row
// takes no click at its centre, which may lie past its text.
void clickCheckBox(QCheckBox* box)
{
    // x = 4 lands on the indicator at the box's left edge in a left-to-right layout, and y is its
    // vertical centre. The click then toggles the box however wide the row has stretched it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
}

} // namespace

// Each slot builds its own BenchWindow, so connections, faults and module order from one test do
// not carry into the next.
class ModuleTabTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so every BenchWindow below starts from the same isolated
    // settings.
    void initTestCase() { isolateSettings(); }

    // Selects the DP module on Eth2 and checks the information labels. One read in counts must
    // give a bare integer and exactly one more reading in the simulator; a read in units must end
    // in the library's unit text.
    void readsOnceInCountsAndInUnits()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        // indexOf gives the row of that id in the list; an absent id gives -1, which selects no
        // row, and the type label check below then fails.
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3DP000101"));
        QCOMPARE(bench.find<QLabel>("labelModuleType")->text(), QStringLiteral("DP"));
        QCOMPARE(bench.find<QLabel>("labelHotswappable")->text().isEmpty(), false);

        // The count is taken just before the click, so readings made during discovery or selection
        // do not upset the +1 check.
        const auto before = bench.controller(Eth2).moduleById("K3DP000101").state().readingsTaken;
        QTest::mouseClick(bench.find<QPushButton>("btnRead"), Qt::LeftButton);
        bool isNumber = false;
        // toInt sets the flag only for a pure integer: "1234" passes, while "12.5" or "1234 mm"
        // would fail.
        bench.find<QLabel>("labelReading")->text().toInt(&isNumber);
        QVERIFY(isNumber);
        QCOMPARE(bench.controller(Eth2).moduleById("K3DP000101").state().readingsTaken, before + 1);

        // Only the radio's state changes here; the next read is what has to pick up units mode.
        bench.find<QRadioButton>("radioUnits")->setChecked(true);
        QTest::mouseClick(bench.find<QPushButton>("btnRead"), Qt::LeftButton);
        const QString units = QString::fromStdString(bench.network(Eth2)->GetModule(0)->UnitsOfMeasure());
        // The label must end with one space followed by the unit text exactly as the library
        // reports it.
        QVERIFY(bench.find<QLabel>("labelReading")->text().endsWith(QLatin1Char(' ') + units));
        QVERIFY(bench.prompts.criticals().empty());
    }

    // Disabling the focused button hands the focus on; the network table must
    // keep the row the user clicked, not fall back to its first row.
    void focusedButtonsBeingDisabledKeepTheClickedNetworkSelected()
    {
        BenchWindow bench;
        bench.window->activateWindow();
        // The window must be active for setFocus and the focus handover to happen; the wait fails
        // after WaitMs.
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get(), WaitMs));
        QTableWidget* table = bench.networkTable();
        // The USB row is picked by a real click at the centre of its first cell, so the selection
        // comes through the view as a user's would.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(Usb, 0)).center());
        bench.connectAndDiscover(Usb);
        bench.moduleList()->setCurrentRow(0);
        const QString id = bench.moduleIds().front();

        auto* start = bench.find<QPushButton>("btnStartContinuous");
        auto* stop = bench.find<QPushButton>("btnStopContinuous");
        // Start is given the focus before it is clicked, so a later disabling of it moves the
        // focus elsewhere, which is the case under test.
        start->setFocus();
        QTest::mouseClick(start, Qt::LeftButton);
        // Polls until the simulator has answered at least one reading, which proves the continuous
        // loop ran before it is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(bench.controller(Usb).moduleById(id.toStdString()).state().readingsTaken > 0, WaitMs);
        stop->setFocus();
        QTest::mouseClick(stop, Qt::LeftButton);

        // Both the current row and the single selected row must still be USB; a table that moved
        // its selection when focus left the buttons fails here.
        QCOMPARE(table->currentRow(), int(Usb));
        const QModelIndexList selected = table->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.front().row(), int(Usb));
        // The module list must still show the modules of the network that was clicked.
        QCOMPARE(bench.moduleIds().front(), id);
        QVERIFY(!bench.find<KyraxLibraryTest::KyraxModuleWidget>("KyraxModuleWidget")->Continuous());
        QVERIFY(bench.prompts.criticals().empty());
    }

    void continuousReadingPlotsUntilStopped()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(0);
        auto* widget = bench.find<KyraxLibraryTest::KyraxModuleWidget>("KyraxModuleWidget");
        // The id comes from the library's module at index 0, which is the module in row 0 selected
        // just above.
        const QString id = QString::fromStdString(bench.network(Eth2)->GetModule(0)->ModuleID());
        QTest::mouseClick(bench.find<QPushButton>("btnStartContinuous"), Qt::LeftButton);
        // While continuous reading runs, a single read is refused by disabling its button.
        QVERIFY(!bench.find<QPushButton>("btnRead")->isEnabled());
        // At least five points plotted for this module shows repeated readings reaching the plot,
        // not just one.
        QTRY_VERIFY_WITH_TIMEOUT(widget->plot()->pointCount(id) >= 5, WaitMs);
        QTest::mouseClick(bench.find<QPushButton>("btnStopContinuous"), Qt::LeftButton);
        QVERIFY(!widget->Continuous());
        // The count is taken after stop, then 100 ms pass with the event loop running; an
        // unchanged count shows that no reading went out after stopping.
        const auto taken = bench.controller(Eth2).moduleById(id.toStdString()).state().readingsTaken;
        QTest::qWait(100);
        QCOMPARE(bench.controller(Eth2).moduleById(id.toStdString()).state().readingsTaken, taken);
        QVERIFY(bench.find<QPushButton>("btnRead")->isEnabled());
    }

    void timerReportsReadingsPerSecond()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Usb);
        // A one-second timing run keeps the test short. No module is selected first, so the timer
        // works on whatever the tab has current after discovery.
        bench.find<KyraxLibraryTest::KyraxModuleWidget>("KyraxModuleWidget")->setTimingSeconds(1);
        QTest::mouseClick(bench.find<QPushButton>("btnTimeReadings"), Qt::LeftButton);
        // The timer's result is the last prompt shown.
        const Prompt& box = bench.prompts.shown.back();
        QCOMPARE(box.title, QStringLiteral("Reading Timer"));
        QVERIFY(box.text.endsWith(QStringLiteral(" readings per second.")));
        QVERIFY(box.text.section(QLatin1Char(' '), 0, 0).toDouble() > 0);
    }

    void aFailedReadingShowsTheReadingErrorBox()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(0);
        // A large count of dropped answers leaves the read no reply from this controller.
        bench.controller(Eth2).faults().dropNextAnswers(1000);
        QTest::mouseClick(bench.find<QPushButton>("btnRead"), Qt::LeftButton);
        const auto boxes = bench.prompts.criticals();
        // Exactly one critical box: the failure is reported once, under the reading title, with
        // some non-empty detail.
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].title, QStringLiteral("Reading Error"));
        QVERIFY(!boxes[0].text.isEmpty());
        // Clears the dropped answers this read did not use up.
        bench.controller(Eth2).faults().clear();
    }

    void probeResolutionAndAveragingReachTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3DP000101"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleDPwidget>("ModuleDPwidget");
        auto* resolution = widget->findChild<QComboBox*>("comboResolution");
        auto* averaging = widget->findChild<QComboBox*>("comboAveraging");
        // More than one entry in each box means choose has real alternatives to switch between.
        QVERIFY(resolution->count() > 1);
        QVERIFY(averaging->count() > 1);

        struct Case {
            const char* resolution;
            int bits;
            const char* averaging;
            int samples;
        };
        // The two cases differ in both settings, so a setting that stays at its first value fails
        // on the second pass. For example, res18Bit must give 18 bits and average64 must give 64
        // samples.
        for (const Case& c : {Case{"res16Bit", 16, "average4", 4}, Case{"res18Bit", 18, "average64", 64}}) {
            choose(resolution, c.resolution);
            choose(averaging, c.averaging);
            const kyraxsim::ModuleState state = bench.controller(Eth2).moduleById("K3DP000101").state();
            QCOMPARE(state.resolutionBits, c.bits);
            QCOMPARE(state.averaging, c.samples);
            // The box must keep showing the chosen entry after the module has been updated.
            QCOMPARE(resolution->currentText(), QString(c.resolution));
        }
        QVERIFY(bench.prompts.criticals().empty());
    }

    void encoderDirectionAndPresetReachTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3LE000102"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleLEWidget>("ModuleLEWidget");
        // The lambda fetches a fresh state snapshot at each call, so every check sees the latest
        // change.
        auto module = [&] { return bench.controller(Eth2).moduleById("K3LE000102").state(); };

        auto* direction = widget->findChild<QComboBox*>("comboDirection");
        choose(direction, "Reversed");
        QVERIFY(module().directionReversed);
        choose(direction, "Normal");
        QVERIFY(!module().directionReversed);

        // -1234 is sent as counts; lastPreset is compared through int32_t so the negative value
        // survives the unsigned field as its two's-complement bits.
        widget->findChild<QSpinBox*>("spinPresetCounts")->setValue(-1234);
        QTest::mouseClick(widget->findChild<QPushButton*>("btnPresetCounts"), Qt::LeftButton);
        QVERIFY(module().presetReceived);
        QCOMPARE(static_cast<std::int32_t>(module().lastPreset), -1234);

        // A preset in units reaches the module as the counts it stands for.
        auto* le = dynamic_cast<KyraxModuleLE*>(bench.network(Eth2)->GetModule(bench.moduleIds().indexOf("K3LE000102")));
        QVERIFY(le);
        const double units = le->PresetInUnits();
        // The new units value is worked out from the present one (10 gives 21), so the preset sent
        // differs from what the module already holds.
        widget->findChild<QDoubleSpinBox*>("spinPresetUnits")->setValue(units * 2 + 1);
        QTest::mouseClick(widget->findChild<QPushButton*>("btnPresetUnits"), Qt::LeftButton);
        // A value other than the earlier -1234 shows a second preset went out. The next line
        // checks it equals the library's own conversion of units to counts.
        QVERIFY(static_cast<std::int32_t>(module().lastPreset) != -1234);
        QCOMPARE(static_cast<std::int32_t>(module().lastPreset), le->PresetInCounts());
        QVERIFY(bench.prompts.criticals().empty());
    }

    void encoderInterfaceSettingsReachTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3EI000103"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleEIMWidget>("ModuleEIMWidget");
        auto module = [&] { return bench.controller(Eth2).moduleById("K3EI000103").state(); };

        using kyraxsim::ModuleState;
        struct Case {
            const char* combo;
            const char* choice;
            // A pointer to an int member of ModuleState lets one table check a different simulator
            // field for each combo.
            int ModuleState::*field;
            int sent;
        };
        // Each combo is chosen twice with different entries, so both the change and the numeric
        // code the simulator records are checked, e.g. Reset must arrive as refAction 3.
        const Case cases[] = {
            {"comboRefAction", "ContinuousPreset", &ModuleState::refAction, 2},
            {"comboRefAction", "Reset", &ModuleState::refAction, 3},
            {"comboQuadrature", "quadX4", &ModuleState::quadratureMode, 2},
            {"comboQuadrature", "CountDIR", &ModuleState::quadratureMode, 4},
            {"comboInterfaceType", "SingleEnded", &ModuleState::interfaceType, 1},
            {"comboInterfaceType", "Differential", &ModuleState::interfaceType, 0},
        };
        for (const Case& c : cases) {
            auto* combo = widget->findChild<QComboBox*>(c.combo);
            choose(combo, c.choice);
            QCOMPARE(module().*c.field, c.sent);
            QCOMPARE(combo->currentText(), QString(c.choice));
        }

        widget->findChild<QSpinBox*>("spinPresetCounts")->setValue(4321);
        QTest::mouseClick(widget->findChild<QPushButton*>("btnPresetCounts"), Qt::LeftButton);
        // lastPreset is unsigned, hence the 4321u.
        QCOMPARE(module().lastPreset, 4321u);
        QVERIFY(bench.prompts.criticals().empty());
    }

    void laserBeamAndMeasuringRateReachTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3LA000106"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleLTAWidget>("ModuleLTAWidget");
        // This lambda returns the simulated module itself rather than its state, because the rate
        // check needs its configItem.
        auto module = [&] { return bench.controller(Eth2).moduleById("K3LA000106"); };

        auto* beam = widget->findChild<QCheckBox*>("checkBeamOn");
        // The beam starts on. The first click turns it off in both the simulator and the check
        // box; the second turns it back on.
        QVERIFY(beam->isChecked());
        clickCheckBox(beam);
        QVERIFY(!module().state().beamOn);
        QVERIFY(!beam->isChecked());
        clickCheckBox(beam);
        QVERIFY(module().state().beamOn);

        auto* rate = widget->findChild<QComboBox*>("comboMeasuringRate");
        QVERIFY(rate->count() > 1);
        // The last entry and then the first are chosen, so the rate changes between the two
        // passes.
        for (int index : {rate->count() - 1, 0}) {
            const QString text = rate->itemText(index);
            choose(rate, text);
            // The first stored byte of config item 4 must equal the enum value the library parses
            // from the chosen text.
            const std::vector<std::uint8_t> stored = module().configItem(4);
            QVERIFY(!stored.empty());
            QCOMPARE(int(stored[0]), int(eMeasuringRate_FromString(text.toStdString())));
        }
        QVERIFY(bench.prompts.criticals().empty());
    }

    void laserHeadFilterAndLevelCutReachTheHead()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        const int row = bench.moduleIds().indexOf("K3LH000107");
        bench.moduleList()->setCurrentRow(row);
        auto* widget = bench.find<KyraxLibraryTest::ModuleLTHWidget>("ModuleLTHWidget");
        // The head keeps these settings alone: asking it back is the check.
        auto* head = dynamic_cast<KyraxModuleLTH*>(bench.network(Eth2)->GetModule(row));
        QVERIFY(head);

        choose(widget->findChild<QComboBox*>("comboFilter"), "Filter25Hz");
        QCOMPARE(head->Filter(), eFilter::Filter25Hz);
        widget->findChild<QSpinBox*>("spinLevelCut")->setValue(1234);
        QTest::mouseClick(widget->findChild<QPushButton*>("btnLevelCut"), Qt::LeftButton);
        QCOMPARE(int(head->LevelCutTime()), 1234);
        // One click on the head's beam box must switch the simulated beam off.
        clickCheckBox(widget->findChild<QCheckBox*>("checkBeamOn"));
        QVERIFY(!bench.controller(Eth2).moduleById("K3LH000107").state().beamOn);
        QVERIFY(bench.prompts.criticals().empty());
    }

    void digitalPinsAndDebounceReachTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Serial);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K2DO000302"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleDIOMWidget>("ModuleDIOMWidget");
        auto module = [&] { return bench.controller(Serial).moduleById("K2DO000302").state(); };
        auto* state = widget->findChild<QComboBox*>("comboPinState2");
        // The state box for pin 2 stays disabled while that pin is not an output.
        QVERIFY(!state->isEnabled());

        // Every pin reads high in the preset word except an output driven low.
        choose(widget->findChild<QComboBox*>("comboPinConfig2"), "output");
        QVERIFY(state->isEnabled());
        choose(state, "low");
        // Choosing a state sends a preset at once, with no separate apply button.
        QVERIFY(module().presetReceived);
        QCOMPARE(module().lastPreset & 0xFFu, 0xFBu);
        choose(widget->findChild<QComboBox*>("comboPinConfig5"), "output");
        choose(widget->findChild<QComboBox*>("comboPinState5"), "low");
        QCOMPARE(module().lastPreset & 0xFFu, 0xDBu);
        choose(state, "high");
        QCOMPARE(module().lastPreset & 0xFFu, 0xDFu);
        choose(widget->findChild<QComboBox*>("comboPinConfig5"), "input");
        QCOMPARE(module().lastPreset & 0xFFu, 0xFFu);

        // The debounce entry's text carries the milliseconds the simulator must record: Time25ms
        // gives 25.
        choose(widget->findChild<QComboBox*>("comboDebounce"), "Time25ms");
        QCOMPARE(module().debounceMs, 25);
        QVERIFY(bench.prompts.criticals().empty());
    }

    void secondDigitalModuleSettingsReachTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3D2000104"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleDIO2Widget>("ModuleDIO2Widget");
        auto module = [&] { return bench.controller(Eth2).moduleById("K3D2000104"); };
        // Configuration words are stored low byte first.
        auto word = [&](int item) {
            const std::vector<std::uint8_t> bytes = module().configItem(item);
            return bytes.size() < 2 ? -1 : bytes[0] | bytes[1] << 8;
        };

        choose(widget->findChild<QComboBox*>("comboOutputActive1"), "Active Low");
        choose(widget->findChild<QComboBox*>("comboInputActive5"), "Active Low");
        // Output 1 active low sets bit 1 of item 2 (0x02), and input 5 active low sets bit 5 of
        // item 3 (0x20).
        QCOMPARE(word(2), 0x02);
        QCOMPARE(word(3), 0x20);
        choose(widget->findChild<QComboBox*>("comboOutputMode"), "TTL");
        // TTL must store 2 in the word of item 1.
        QCOMPARE(word(1), 2);
        choose(widget->findChild<QComboBox*>("comboDebounce"), "Time10ms");
        QCOMPARE(module().state().debounceMs, 10);

        // Output 3 driven high sets its bit of the preset word.
        choose(widget->findChild<QComboBox*>("comboOutputLevel3"), "high");
        QVERIFY(module().state().presetReceived);
        // Output 3 is bit 3, so 0x08; it must be set for high and clear after low.
        QVERIFY(module().state().lastPreset & 0x08u);
        choose(widget->findChild<QComboBox*>("comboOutputLevel3"), "low");
        QVERIFY(!(module().state().lastPreset & 0x08u));
        QVERIFY(bench.prompts.criticals().empty());
    }

    void airGaugeShowsPressureAndSetsItsMeasurementMode()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Eth2);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3AG000105"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleAGMWidget>("ModuleAGMWidget");
        // The pressure label must end with " psi", and the mastered label must be non-empty once
        // the module is selected.
        QVERIFY(widget->findChild<QLabel*>("labelPressure")->text().endsWith(QStringLiteral(" psi")));
        QVERIFY(!widget->findChild<QLabel*>("labelMastered")->text().isEmpty());

        auto* mode = widget->findChild<QComboBox*>("comboMeasurementMode");
        for (const char* choice : {"Absolute", "ZeroToScale"}) {
            choose(mode, choice);
            // The first stored byte of config item 34 must equal the enum value the library parses
            // from the chosen name.
            const std::vector<std::uint8_t> stored = bench.controller(Eth2).moduleById("K3AG000105").configItem(34);
            QVERIFY(!stored.empty());
            QCOMPARE(int(stored[0]), int(eAGM_MeasurementMode_FromString(choice)));
            QCOMPARE(mode->currentText(), QString(choice));
        }
        QVERIFY(bench.prompts.criticals().empty());
    }

    void inputReadModeReachesTheModule()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Ethi);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3DI000201"));
        auto* widget = bench.find<KyraxLibraryTest::ModuleDIMWidget>("ModuleDIMWidget");
        auto* mode = widget->findChild<QComboBox*>("comboReadMode");
        choose(mode, "ReadOnSample");
        // ReadOnSample must arrive as read mode 2 and ReadOnSwitch as 1; the two differ, so a mode
        // that does not change is caught.
        QCOMPARE(bench.controller(Ethi).moduleById("K3DI000201").state().readMode, 2);
        choose(mode, "ReadOnSwitch");
        QCOMPARE(bench.controller(Ethi).moduleById("K3DI000201").state().readMode, 1);

        QTest::mouseClick(widget->findChild<QPushButton*>("btnNewReadingReady"), Qt::LeftButton);
        const QString ready = widget->findChild<QLabel*>("labelReadingReady")->text();
        // Either answer is accepted, since only the wording of the result is under test, not the
        // module's state.
        QVERIFY(ready == "Reading Available" || ready == "Reading Not Available");
        QVERIFY(bench.prompts.criticals().empty());
    }

    void kindsWithoutAWidgetShowNone()
    {
        BenchWindow bench;
        bench.connectAndDiscover(Usb);
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3LE000402"));
        // Selecting the LE module builds its settings widget under the window.
        QVERIFY(bench.window->findChild<KyraxLibraryTest::ModuleLEWidget*>());
        // An analogue input has no settings of its own: the previous kind's
        // widget goes and none takes its place.
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3AI000403"));
        QVERIFY(!bench.window->findChild<KyraxLibraryTest::ModuleLEWidget*>());
        QVERIFY(!bench.window->findChild<KyraxLibraryTest::ModuleDPwidget*>());
        // Selecting a DP module afterwards must bring up a DP widget again.
        bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf("K3DP000401"));
        QVERIFY(bench.window->findChild<KyraxLibraryTest::ModuleDPwidget*>());
    }
};

QTEST_MAIN(ModuleTabTest)
#include "ModuleTabTest.moc"
