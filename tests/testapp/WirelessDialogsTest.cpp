// The wireless connection module's widget and its dialogs against the
// simulated module of the default bench, which pairs a two-channel WHT in
// slot 0 and a three-channel WHT_M in slot 2: names and identities land in
// the module's items, settings reach the tools (read back through the
// library), channel readings show, and a restart runs off the GUI thread.
#include "TestAppSupport.h"

#include "DialogReadWHT.h"
#include "WHT_M_Settings_Dialog.h"
#include "WHT_Settings_Dialog.h"
#include "moduleWCMWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace KyraxLibraryTestTest;
using namespace KyraxLibrary;

namespace {

// The wireless connection module's identity on the Ethi network. The fixture finds the module's
// row by comparing this against moduleIds, which takes the first space-separated word of each list
// item.
const char* const Wireless = "K3WC000205";
// Table rows here equal slots: cell and rowButton pass the slot straight through as the row index,
// so slot 0 is row 0 and slot 2 is row 2.
constexpr int WhtSlot = 0;
constexpr int WhtmSlot = 2;

// Each test builds its own instance, so every test starts from a freshly served bench and a new
// window, and no settings or prompts carry over between tests.
struct WirelessBench {
    BenchWindow bench;
    KyraxLibraryTest::moduleWCMWidget* widget = nullptr;

    WirelessBench()
    {
        // Discovery must come first, because the module list stays empty until Ping has filled it.
        // Until then indexOf finds nothing and gives -1.
        bench.connectAndDiscover(Ethi);
        const int row = bench.moduleIds().indexOf(Wireless);
        // The widget is looked up only after the wireless module's row is selected. find ends the
        // run with qFatal if the window has no child of that name.
        bench.moduleList()->setCurrentRow(row);
        widget = bench.find<KyraxLibraryTest::moduleWCMWidget>("moduleWCMWidget");
    }

    // The device table is looked up by name on every call rather than kept, so it is found again
    // after the widget rebuilds or refreshes its contents.
    QTableWidget* table() const { return widget->findChild<QTableWidget*>("tableDevices"); }
    QString cell(int slot, int column) const { return table()->item(slot, column)->text(); }
    // Column 6 holds each row's "Read" button, column 7 its "Config" button.
    QPushButton* rowButton(int slot, int column) const
    {
        // qobject_cast gives null when the cell holds no widget or a widget that is not a button.
        return qobject_cast<QPushButton*>(table()->cellWidget(slot, column));
    }
    std::string item(int number)
    {
        // The item is read straight from the simulated module's store, not through the window or
        // the library, so a test sees exactly what reached the module. The bytes are copied as
        // they are, so padding spaces stay in the string.
        const std::vector<std::uint8_t> bytes = bench.controller(Ethi).moduleById(Wireless).configItem(number);
        return std::string(bytes.begin(), bytes.end());
    }
    // The tool's settings as the library reads them afresh.
    WCM_DeviceSettingsBase* settings(int slot)
    {
        // The settings are read through the library's view of the Ethi network. The first module
        // that casts to KyraxModuleWCM is used, and its device in the given slot supplies the
        // settings.
        KyraxNetwork* network = bench.network(Ethi);
        for (int i = 0; i < network->ModuleCount(); ++i) {
            if (auto* wcm = dynamic_cast<KyraxModuleWCM*>(network->GetModule(static_cast<unsigned>(i))))
                return wcm->Devices()->GetDevice(slot)->Settings();
        }
        // qFatal aborts the run, so the null return is never reached.
        qFatal("no wireless connection module on the network");
        return nullptr;
    }
    // The Config button sits in column 7. The dialog is searched among the widget's children after
    // the click, so only a dialog parented to the widget and still alive at that point is found.
    // Searching by type alone returns the first match.
    template <typename Dialog>
    Dialog* openConfig(int slot)
    {
        QTest::mouseClick(rowButton(slot, 7), Qt::LeftButton);
        auto* dialog = widget->findChild<Dialog*>();
        if (!dialog)
            qFatal("Config opened no dialog of the expected kind");
        return dialog;
    }
};

// Works like BenchWindow::find but searches only inside the given dialog, and stops the run with
// qFatal when the named child is missing.
template <typename Child>
Child* in(QWidget* dialog, const char* name)
{
    auto* found = dialog->findChild<Child*>(QString::fromLatin1(name));
    if (!found)
        qFatal("the dialog has no %s", name);
    return found;
}

} // namespace

class WirelessDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test slot, so the settings every window writes go to the test-mode
    // location rather than the user's.
    void initTestCase() { isolateSettings(); }

    void deviceTableShowsThePairedToolsAndEditsNameAndIdentity()
    {
        WirelessBench w;
        // The table has six rows although only two tools are paired. Empty slots get rows too; row
        // 1 is one of them.
        QCOMPARE(w.table()->rowCount(), 6);
        QCOMPARE(w.cell(WhtSlot, 1), QStringLiteral("WHT"));
        QCOMPARE(w.cell(WhtSlot, 2), QStringLiteral("Caliper A"));
        QCOMPARE(w.cell(WhtSlot, 3), QStringLiteral("K3WH000251"));
        QCOMPARE(w.cell(WhtSlot, 4), QStringLiteral("Connected"));
        QCOMPARE(w.cell(WhtmSlot, 1), QStringLiteral("WHT_M"));
        // An empty slot offers nothing to read or configure.
        QVERIFY(!w.rowButton(1, 6)->isEnabled());
        QVERIFY(w.rowButton(WhtmSlot, 7)->isEnabled());

        // Selecting the row loads that tool's name into editName, which the next line checks
        // before the edit.
        w.table()->selectRow(WhtSlot);
        QCOMPARE(w.widget->findChild<QLineEdit*>("editName")->text(), QStringLiteral("Caliper A"));
        w.widget->findChild<QLineEdit*>("editName")->setText("Bench Caliper");
        QTest::mouseClick(w.widget->findChild<QPushButton*>("btnSetName"), Qt::LeftButton);
        // Item 1003 holds the name padded with spaces: "Bench Caliper" is 13 characters, so 7
        // spaces follow it, 20 in all.
        QCOMPARE(w.item(1003), std::string("Bench Caliper") + std::string(7, ' '));
        QCOMPARE(w.cell(WhtSlot, 2), QStringLiteral("Bench Caliper"));

        w.widget->findChild<QLineEdit*>("editIdentity")->setText("K3WH000299");
        QTest::mouseClick(w.widget->findChild<QPushButton*>("btnSetIdentity"), Qt::LeftButton);
        // Item 1004 holds a 10-character identity with no padding.
        QCOMPARE(w.item(1004), std::string("K3WH000299"));
        QCOMPARE(w.cell(WhtSlot, 3), QStringLiteral("K3WH000299"));
        // Neither edit may have raised a critical box.
        QVERIFY(w.bench.prompts.criticals().empty());

        // A short identity is refused by the library before anything is sent.
        w.widget->findChild<QLineEdit*>("editIdentity")->setText("K3WH");
        QTest::mouseClick(w.widget->findChild<QPushButton*>("btnSetIdentity"), Qt::LeftButton);
        const std::vector<Prompt> refused = w.bench.prompts.criticals();
        // Exactly one critical box appears, and it is the refusal. The unchanged item 1004 checked
        // afterwards shows the short identity never reached the module.
        QCOMPARE(int(refused.size()), 1);
        QCOMPARE(refused[0].title, QStringLiteral("WCM Module"));
        QCOMPARE(refused[0].text, QStringLiteral("Kyrax identity must be 10 characters or 0 characters."));
        QCOMPARE(w.item(1004), std::string("K3WH000299"));
    }

    void readDialogShowsEveryChannelOfTheTool()
    {
        WirelessBench w;
        // Column 6 holds the Read button. It is used on the WHT_M slot so that the three-channel
        // case is checked.
        QTest::mouseClick(w.rowButton(WhtmSlot, 6), Qt::LeftButton);
        auto* dialog = w.widget->findChild<KyraxLibraryTest::DialogReadWHT*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("WHT Channel Readings"));
        QCOMPARE(in<QLabel>(dialog, "labelConnection")->text(), QStringLiteral("Connected"));
        QVERIFY(in<QLabel>(dialog, "labelBattery")->text().endsWith(" %"));
        auto* channels = in<QTableWidget>(dialog, "tableChannels");
        // There is one row per channel of the WHT_M. Column 0 numbers the channels from 1, and
        // column 4 reads "0" for every channel.
        QCOMPARE(channels->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(channels->item(row, 0)->text(), QString::number(row + 1));
            QCOMPARE(channels->item(row, 4)->text(), QStringLiteral("0"));
            // The simulated micrometer reads around 25.
            const double value = channels->item(row, 2)->text().toDouble();
            // A range is checked rather than an exact value because the simulated reading varies.
            // QVERIFY2 prints the cell's text when the check fails.
            QVERIFY2(value > 20.0 && value < 30.0, qPrintable(channels->item(row, 2)->text()));
        }
        QVERIFY(w.bench.prompts.criticals().empty());
    }

    void whtSettingsReachTheTool()
    {
        WirelessBench w;
        auto* dialog = w.openConfig<KyraxLibraryTest::WHT_Settings_Dialog>(WhtSlot);
        // The title carries the identity shown in the table for this slot, K3WH000251.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("WHT Configuration(K3WH000251)"));
        // Opening the dialog must read the tool's settings without raising a box.
        QVERIFY(w.bench.prompts.criticals().empty());

        in<QSpinBox>(dialog, "spinOffTime")->setValue(12);
        in<QSpinBox>(dialog, "spinResolution")->setValue(4);
        in<QComboBox>(dialog, "comboOrientation")->setCurrentText("Clockwise2");
        in<QComboBox>(dialog, "comboOperationMode")->setCurrentText("Difference");
        in<QComboBox>(dialog, "comboButton1")->setCurrentText("Preset");
        in<QCheckBox>(dialog, "checkButtonBuzzer")->setChecked(false);
        in<QCheckBox>(dialog, "checkLimits")->setChecked(true);
        in<QDoubleSpinBox>(dialog, "spinUpperLimit")->setValue(2.5);
        in<QDoubleSpinBox>(dialog, "spinLowerLimit")->setValue(-1.5);
        // Apply sends everything set above in one action. The values are then checked against a
        // fresh read through the library, not against the dialog's widgets.
        QTest::mouseClick(in<QPushButton>(dialog, "btnApply"), Qt::LeftButton);
        QVERIFY(w.bench.prompts.criticals().empty());

        // dynamic_cast yields null if the slot's settings are not WHT settings, and the QVERIFY
        // below then fails the test.
        auto* tool = dynamic_cast<WCM_DeviceSettings_WHT*>(w.settings(WhtSlot));
        QVERIFY(tool);
        QCOMPARE(tool->AutoPowerDownTime(), 12);
        QCOMPARE(tool->DisplayedResolution(), 4);
        // The accessors return int, so each enum value is cast to int before comparing.
        QCOMPARE(tool->DisplayOrientation(), int(eWHT_DisplayOrientation::Clockwise2));
        QCOMPARE(tool->OperationMode(), int(eWHT_OperationMode::Difference));
        int button1 = -1;
        int button2 = -1;
        // GetButtonFunctions fills both outputs by reference and reports success. The -1 starting
        // values make it visible if an output is left unfilled.
        QVERIFY(tool->GetButtonFunctions(button1, button2));
        QCOMPARE(button1, int(eWHT_ButtonFunction::Preset));
        QVERIFY(!tool->ButtonBuzzerEnable());
        QVERIFY(tool->Limits()->Enabled());
        QCOMPARE(tool->Limits()->Upper()->Value(), 2.5);
        QCOMPARE(tool->Limits()->Lower()->Value(), -1.5);

        // A factory reset brings the tool's own values back into the dialog.
        QTest::mouseClick(in<QPushButton>(dialog, "btnResetFactory"), Qt::LeftButton);
        QVERIFY(w.bench.prompts.criticals().empty());
        // The spinbox must match the tool's value after the reset, and the next line requires that
        // value to differ from 12. Together they show the dialog reloaded from the tool rather
        // than keeping what was typed.
        QCOMPARE(in<QSpinBox>(dialog, "spinOffTime")->value(), tool->AutoPowerDownTime());
        QVERIFY(tool->AutoPowerDownTime() != 12);
    }

    void aToolExchangeThatFailsShowsItsErrorInTheDialogsBox()
    {
        WirelessBench w;
        auto* dialog = w.openConfig<KyraxLibraryTest::WHT_Settings_Dialog>(WhtSlot);
        QVERIFY(w.bench.prompts.criticals().empty());
        // With the simulated module set silent, the Zero click's exchange with the tool fails.
        w.bench.controller(Ethi).moduleById(Wireless).setSilent(true);
        QTest::mouseClick(in<QPushButton>(dialog, "btnZero"), Qt::LeftButton);
        const std::vector<Prompt> failed = w.bench.prompts.criticals();
        QCOMPARE(int(failed.size()), 1);
        QCOMPARE(failed[0].title, QStringLiteral("WHT Config"));
        // The message must start with "Error: " and carry more than those 7 characters, so that an
        // actual error text follows the prefix.
        QVERIFY2(failed[0].text.startsWith("Error: ") && failed[0].text.size() > 7, qPrintable(failed[0].text));

        // The same action goes through once the module answers again.
        w.bench.controller(Ethi).moduleById(Wireless).setSilent(false);
        QTest::mouseClick(in<QPushButton>(dialog, "btnZero"), Qt::LeftButton);
        // The count is still 1, which shows the second click added no critical box.
        QCOMPARE(int(w.bench.prompts.criticals().size()), 1);
    }

    void whtmSettingsReachTheTool()
    {
        WirelessBench w;
        auto* dialog = w.openConfig<KyraxLibraryTest::WHT_M_Settings_Dialog>(WhtmSlot);
        // Unlike the WHT dialog, this title carries no identity.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("WHT-M Configuration"));
        // The channel spinbox is capped at 3, matching the WHT_M's three channels.
        QCOMPARE(in<QSpinBox>(dialog, "spinChannel")->maximum(), 3);

        in<QComboBox>(dialog, "comboButton1")->setCurrentText("PowerOff");
        in<QComboBox>(dialog, "comboBuzzer")->setCurrentText("Off");
        in<QComboBox>(dialog, "comboLED2")->setCurrentText("AllOk");
        in<QComboBox>(dialog, "comboDisplayMode")->setCurrentText("Charts");
        in<QSpinBox>(dialog, "spinOffTime")->setValue(7);
        // Apply sends the general settings. The channel resolution set afterwards goes out only
        // through btnSetResolution, for the channel chosen in spinChannel.
        QTest::mouseClick(in<QPushButton>(dialog, "btnApply"), Qt::LeftButton);
        in<QSpinBox>(dialog, "spinChannel")->setValue(2);
        in<QSpinBox>(dialog, "spinChannelResolution")->setValue(5);
        QTest::mouseClick(in<QPushButton>(dialog, "btnSetResolution"), Qt::LeftButton);
        QVERIFY(w.bench.prompts.criticals().empty());

        auto* tool = dynamic_cast<WCM_DeviceSettings_WHTM*>(w.settings(WhtmSlot));
        QVERIFY(tool);
        QCOMPARE(tool->Button1Function(), eWHT_M_ButtonFunction::PowerOff);
        QCOMPARE(tool->BuzzerFunction(), eWHT_M_BuzzerFunction::Off);
        QCOMPARE(tool->LED2Function(), eWHT_M_LEDFunction::AllOk);
        QCOMPARE(tool->DisplayMode(), int(eWHT_M_DisplayMode::Charts));
        QCOMPARE(tool->OffTime(), 7);
        QCOMPARE(tool->GetDisplayedResolution(2), 5);
        // Only channel 2 was changed, so channel 1 keeping a different resolution shows the
        // setting is held per channel.
        QVERIFY(tool->GetDisplayedResolution(1) != 5);
    }

    void restartRunsOffTheGuiThreadAndRefreshesTheTable()
    {
        WirelessBench w;
        auto* restart = w.widget->findChild<QPushButton*>("btnRestart");
        // The click returns before the restart is done. Right after it, the restart button, the
        // refresh button and the table are all disabled.
        QTest::mouseClick(restart, Qt::LeftButton);
        QVERIFY(!restart->isEnabled());
        QVERIFY(!w.widget->findChild<QPushButton*>("btnRefresh")->isEnabled());
        QVERIFY(!w.table()->isEnabled());
        // QTRY polls while processing events, for up to WaitMs. The restart button coming back
        // enabled marks the end of the background work.
        QTRY_VERIFY_WITH_TIMEOUT(restart->isEnabled(), WaitMs);
        QCOMPARE(w.widget->findChild<QLabel*>("labelRestart")->text(), QStringLiteral("Restarted"));
        // After the restart the table is refilled, and the slot's name is still the bench default.
        QCOMPARE(w.cell(WhtSlot, 2), QStringLiteral("Caliper A"));
        QVERIFY(w.bench.prompts.criticals().empty());
    }
};

// QTEST_MAIN creates the application and runs each private slot, starting with initTestCase.
QTEST_MAIN(WirelessDialogsTest)
#include "WirelessDialogsTest.moc"
