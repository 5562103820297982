// The air gauge's configuration and mastering dialogs, opened from its kind
// widget: what the user sets lands in the simulated gauge's configuration
// items, and refused mastering points leave the gauge untouched.
#include "TestAppSupport.h"

#include "AGMConfigurationDialog.h"
#include "AGMMaster.h"
#include "ModuleAGMWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include <cstdint>

using namespace KyraxLibraryTestTest;

namespace {

// Identity of the air gauge on the bench's Eth2 controller. Each test selects it and reads its
// configuration items by it.
const char* const Gauge = "K3AG000105";

// Writes value into size bytes, low byte first, through an unsigned cast so that negatives come
// out in two's complement: little(12500000, 4) gives 0x20 0xBC 0xBE 0x00.
std::vector<std::uint8_t> little(std::int64_t value, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    return out;
}

// A stored item as the signed number of its width.
std::int64_t stored(BenchWindow& bench, int item)
{
    const std::vector<std::uint8_t> bytes = bench.controller(Eth2).moduleById(Gauge).configItem(item);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        value |= std::uint64_t(bytes[i]) << (8 * i);
    // Items narrower than eight bytes are sign-extended from the top bit of their last byte. A
    // two-byte 0xFF 0xFF becomes 0xFFFF, then every bit above 16 is set, giving -1. An empty item
    // reads as 0.
    if (!bytes.empty() && bytes.size() < 8 && (bytes.back() & 0x80))
        value |= ~std::uint64_t(0) << (8 * bytes.size());
    return static_cast<std::int64_t>(value);
}

KyraxLibraryTest::ModuleAGMWidget* selectGauge(BenchWindow& bench)
{
    bench.connectAndDiscover(Eth2);
    // The gauge's row is selected before the lookup, so the kind widget found by name is the
    // gauge's.
    bench.moduleList()->setCurrentRow(bench.moduleIds().indexOf(Gauge));
    return bench.find<KyraxLibraryTest::ModuleAGMWidget>("ModuleAGMWidget");
}

template <typename Dialog>
Dialog* open(QWidget* widget, const char* button)
{
    QTest::mouseClick(widget->findChild<QPushButton*>(button), Qt::LeftButton);
    // The dialog is looked up as a child of the widget right after the click, so it must already
    // exist when the click returns. qFatal ends the whole test program, not just the current test.
    auto* dialog = widget->findChild<Dialog*>();
    if (!dialog)
        qFatal("%s opened no dialog", button);
    return dialog;
}

template <typename Child>
Child* in(QWidget* dialog, const char* name)
{
    auto* found = dialog->findChild<Child*>(QString::fromLatin1(name));
    // Children are found by object name. A missing one stops the run with its name instead of
    // letting a null pointer reach the caller.
    if (!found)
        qFatal("the dialog has no %s", name);
    return found;
}

void click(QWidget* dialog, const char* button)
{
    QTest::mouseClick(in<QPushButton>(dialog, button), Qt::LeftButton);
}

} // namespace

class AirGaugeDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolateSettings(); }

    void configurationReachesTheGaugeAndReadsBack()
    {
        BenchWindow bench;
        auto* dialog = open<KyraxLibraryTest::AGMConfigurationDialog>(selectGauge(bench), "btnConfiguration");
        QCOMPARE(dialog->windowTitle(), QStringLiteral("AGM Configuration"));
        // The gauge's own values are shown on opening.
        QCOMPARE(in<QComboBox>(dialog, "comboUnits")->currentText(), QStringLiteral("mm"));
        // These opening values come from the gauge's configuration: passcode 1234 and a high limit
        // of 0.03 in millimetres.
        QCOMPARE(in<QSpinBox>(dialog, "spinPasscode")->value(), 1234);
        QCOMPARE(in<QDoubleSpinBox>(dialog, "spinLimitHigh")->value(), 0.03);

        in<QComboBox>(dialog, "comboUnits")->setCurrentText("inches");
        in<QDoubleSpinBox>(dialog, "spinLimitHigh")->setValue(1.0);
        in<QDoubleSpinBox>(dialog, "spinLimitLow")->setValue(-0.5);
        in<QComboBox>(dialog, "comboRotateDisplay")->setCurrentText("Rotate180");
        in<QCheckBox>(dialog, "checkRotateKeyboard")->setChecked(true);
        in<QCheckBox>(dialog, "checkShowPSI")->setChecked(true);
        in<QCheckBox>(dialog, "checkOutputPressure")->setChecked(true);
        in<QSpinBox>(dialog, "spinPasscode")->setValue(99999999);
        click(dialog, "btnApply");
        // A critical prompt would mean Apply was refused; none may appear.
        QVERIFY(bench.prompts.criticals().empty());

        // Limits are kept in millimetres x 10^7 whatever the display unit.
        QCOMPARE(stored(bench, 17), std::int64_t(1));
        // 1.0 inch is 25.4 mm, which times 10^7 is 254000000. -0.5 inch is -12.7 mm, or
        // -127000000. Item 17 holds the unit: 1 for inches here, 0 for mm after the factory reset.
        QCOMPARE(stored(bench, 42), std::int64_t(254000000));
        QCOMPARE(stored(bench, 43), std::int64_t(-127000000));
        QCOMPARE(stored(bench, 16), std::int64_t(2));
        QCOMPARE(stored(bench, 24), std::int64_t(1));
        QCOMPARE(stored(bench, 15), std::int64_t(1));
        QCOMPARE(stored(bench, 46), std::int64_t(1));
        QCOMPARE(stored(bench, 13), std::int64_t(99999999));
        // Read back from the gauge after applying, in the new unit.
        QCOMPARE(in<QDoubleSpinBox>(dialog, "spinLimitHigh")->value(), 1.0);
        QCOMPARE(in<QComboBox>(dialog, "comboRotateDisplay")->currentText(), QStringLiteral("Rotate180"));

        // A factory reset puts the gauge and the dialog back.
        click(dialog, "btnFactoryReset");
        QVERIFY(bench.prompts.criticals().empty());
        // The reset is checked on the gauge's items first, then on the dialog, which shows the
        // restored values.
        QCOMPARE(stored(bench, 17), std::int64_t(0));
        QCOMPARE(stored(bench, 13), std::int64_t(1234));
        QCOMPARE(in<QComboBox>(dialog, "comboUnits")->currentText(), QStringLiteral("mm"));
        QVERIFY(!in<QCheckBox>(dialog, "checkShowPSI")->isChecked());
    }

    void twoPointMasteringCapturesPressuresAndMastersTheGauge()
    {
        BenchWindow bench;
        auto* widget = selectGauge(bench);
        QCOMPARE(widget->findChild<QLabel*>("labelMastered")->text(), QStringLiteral("Not Mastered"));
        auto* dialog = open<KyraxLibraryTest::AGMMaster>(widget, "btnMaster");
        QCOMPARE(dialog->windowTitle(), QStringLiteral("AGM Mastering"));
        // Opens on the gauge's present mastering points.
        QCOMPARE(in<QDoubleSpinBox>(dialog, "spinMaxPressure")->value(), 3.0);
        QCOMPARE(in<QDoubleSpinBox>(dialog, "spinMinReading")->value(), -0.05);

        auto gauge = bench.controller(Eth2).moduleById(Gauge);
        // Item 28 holds the measured pressure in psi x 10^7. Each capture takes its value at the
        // moment of the click, so changing it between the two clicks gives the two captures
        // different pressures.
        gauge.setConfigItem(28, little(12500000, 4));  // small master on: 1.25 psi
        click(dialog, "btnCaptureMin");
        gauge.setConfigItem(28, little(31000000, 4));  // large master on: 3.1 psi
        click(dialog, "btnCaptureMax");
        QCOMPARE(in<QDoubleSpinBox>(dialog, "spinMinPressure")->value(), 1.25);
        QCOMPARE(in<QDoubleSpinBox>(dialog, "spinMaxPressure")->value(), 3.1);
        in<QDoubleSpinBox>(dialog, "spinMinReading")->setValue(-0.02);
        in<QDoubleSpinBox>(dialog, "spinMaxReading")->setValue(0.04);
        click(dialog, "btnApplyMastering");

        QVERIFY(bench.prompts.criticals().empty());
        // The captured pressures land in items 4 and 6. The readings -0.02 and 0.04 are stored x
        // 10^7 in items 5 and 7, as -200000 and 400000. Item 39 becomes 1.
        QCOMPARE(stored(bench, 4), std::int64_t(12500000));
        QCOMPARE(stored(bench, 6), std::int64_t(31000000));
        QCOMPARE(stored(bench, 5), std::int64_t(-200000));
        QCOMPARE(stored(bench, 7), std::int64_t(400000));
        QCOMPARE(stored(bench, 39), std::int64_t(1));
        // The last prompt shown is the confirmation, not a critical box, and the widget's label
        // now changes.
        QCOMPARE(bench.prompts.shown.back().text, QStringLiteral("Mastering applied."));
        QCOMPARE(widget->findChild<QLabel*>("labelMastered")->text(), QStringLiteral("Mastered"));
    }

    void refusedMasteringPointsLeaveTheGaugeUnmastered()
    {
        BenchWindow bench;
        auto* dialog = open<KyraxLibraryTest::AGMMaster>(selectGauge(bench), "btnMaster");
        // Both captures at one pressure: the master was never changed.
        click(dialog, "btnCaptureMin");
        click(dialog, "btnCaptureMax");
        click(dialog, "btnApplyMastering");
        // Sizes in the wrong order.
        in<QDoubleSpinBox>(dialog, "spinMaxPressure")->setValue(3.0);
        in<QDoubleSpinBox>(dialog, "spinMinReading")->setValue(0.05);
        in<QDoubleSpinBox>(dialog, "spinMaxReading")->setValue(0.01);
        click(dialog, "btnApplyMastering");

        const std::vector<Prompt> refused = bench.prompts.criticals();
        // There are exactly two refusals, in the order made, both under the mastering dialog's
        // title. Item 39 stays 0 and item 4 keeps 10000000 (1.0 x 10^7), so neither refused apply
        // changed what the gauge stores.
        QCOMPARE(int(refused.size()), 2);
        for (const Prompt& prompt : refused)
            QCOMPARE(prompt.title, QStringLiteral("AGM Mastering"));
        QVERIFY(refused[0].text.contains("same pressure"));
        QVERIFY(refused[1].text.contains("below"));
        QCOMPARE(stored(bench, 39), std::int64_t(0));
        QCOMPARE(stored(bench, 4), std::int64_t(10000000));
    }
};

// Generates main, which runs each private slot as a test. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(AirGaugeDialogsTest)
#include "AirGaugeDialogsTest.moc"
