// The typed settings of both hand-tool dialects: the command text each sends
// and how each reads the answer, against simulated tools that answer them,
// and against tools of the other dialect, whose answers fail every test.
#include "WirelessBench.h"

#include "WCM_DeviceSettings_WHT.h"
#include "WCM_DeviceSettings_WHTM.h"

#include "KyraxUtilities.h"

#include <functional>
#include <optional>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

// Returned by the setter and msetter wrappers and compared as a row's answer, so a setter that
// returns normally shows as "done".
const std::string Done = "done";

// What an operation gave: its value as text, "done" for a setter that
// returned, or the text it threw.
std::string outcome(const std::function<std::string()>& operation)
{
    // Only std::runtime_error becomes text; any other exception leaves the test.
    try {
        return operation();
    } catch (const std::runtime_error& e) {
        return std::string("throws: ") + e.what();
    }
}

std::string text(int value) { return std::to_string(value); }
std::string text(bool value) { return value ? "true" : "false"; }
// The rows expect 1.5 as "1.5", -0.125 as "-0.125" and 0 as "0", so this text carries no trailing
// zeros.
std::string text(double value) { return KyraxNumberDoubleToStr(value, 5); }

// One operation of a settings class: what it sends, and what it gives on a tool of its own dialect
// and on a tool of the other.
template <typename Settings>
struct Row {
    // Label that SCOPED_TRACE shows when an expectation in this row fails.
    const char* operation;
    std::function<std::string(Settings&)> call;
    // Texts expected to pass through, in order; runRows adds "\r\n" to those that lack it.
    std::vector<std::string> sent;
    std::string answered;   // by a tool of this dialect
    std::string otherTool;  // by a tool of the other dialect
    // Sent to a tool of the other dialect, when the operation stops early there.
    std::optional<std::vector<std::string>> sentToOtherTool{};
};

// Rows run in order on one settings object, so a getter reads back what the setter before it sent
// to the simulated tool. For each row the trace is cleared, then the outcome is compared, then the
// passed-through texts.
template <typename Settings>
void runRows(WirelessBench& bench, Settings& settings, const std::vector<Row<Settings>>& rows, bool otherTool)
{
    for (const Row<Settings>& row : rows) {
        SCOPED_TRACE(row.operation);
        bench.s.controller().clearTrace();
        EXPECT_EQ(outcome([&] { return row.call(settings); }), otherTool ? row.otherTool : row.answered);
        std::vector<std::string> expected;
        // The other tool gets the same texts as the own tool unless the row gives sentToOtherTool,
        // as it does where an operation stops after a failed first answer.
        for (const std::string& s : otherTool && row.sentToOtherTool ? *row.sentToOtherTool : row.sent)
            expected.push_back(s.size() >= 2 && s.substr(s.size() - 2) == "\r\n" ? s : s + "\r\n");
        EXPECT_EQ(bench.passedThrough(), expected);
    }
}

// Wraps an operation that returns nothing so that it yields Done; an exception still reaches
// outcome.
template <typename F>
std::function<std::string(WCM_DeviceSettings_WHT&)> setter(F f)
{
    return [f](WCM_DeviceSettings_WHT& s) {
        f(s);
        return Done;
    };
}

// Same as setter, but for WCM_DeviceSettings_WHTM. The std::function's parameter type decides
// which row vector the result fits.
template <typename F>
std::function<std::string(WCM_DeviceSettings_WHTM&)> msetter(F f)
{
    return [f](WCM_DeviceSettings_WHTM& s) {
        f(s);
        return Done;
    };
}

// Keyword-dialect rows. On the other tool every setter throws its own message. Every getter but
// OperationMode gives a fallback such as -1, 0 or false; OperationMode throws.
std::vector<Row<WCM_DeviceSettings_WHT>> whtRows()
{
    using S = WCM_DeviceSettings_WHT;
    // Pairs rely on their order. setAutoPowerDownTime(0) sends "SET OFF TIME OFF" and the next
    // read gives 0; then 7 is sent and read back as 7. SetAndApplyPreset stops after "SET PRESET
    // -2.25" on the other tool.
    return {
        {"ABS", setter([](S& s) { s.ABS(); }), {"CLEAR ZERO"}, Done, "throws: Unable to switch to Absolute readings."},
        {"Zero", setter([](S& s) { s.Zero(); }), {"ZERO"}, Done, "throws: Unable to Zero. "},
        {"SaveZero", setter([](S& s) { s.SaveZero(); }), {"SAVE ZERO"}, Done, "throws: Unable to save zero. "},
        {"ResetMinMax", setter([](S& s) { s.ResetMinMax(); }), {"CLEAR MAXMIN"}, Done,
         "throws: Unable to reset max/min readings. "},
        {"ResetFactorySettings", setter([](S& s) { s.ResetFactorySettings(); }), {"RESETFACTORY"}, Done,
         "throws: Unable to ResetFactorySettings. "},
        {"setPresetValue", setter([](S& s) { s.setPresetValue(1.5); }), {"SET PRESET 1.5"}, Done,
         "throws: Unable to set preset value. "},
        {"PresetValue", [](S& s) { return text(s.PresetValue()); }, {"GET PRESET"}, "1.5", "0"},
        {"Preset", setter([](S& s) { s.Preset(); }), {"PRESET"}, Done, "throws: Unable to preset. "},
        {"SetAndApplyPreset", setter([](S& s) { s.SetAndApplyPreset(-2.25); }), {"SET PRESET -2.25", "PRESET"},
         Done, "throws: Unable to set preset value. ", std::vector<std::string>{"SET PRESET -2.25"}},
        {"setAutoPowerDownTime off", setter([](S& s) { s.setAutoPowerDownTime(0); }), {"SET OFF TIME OFF"}, Done,
         "throws: Unable to set AutoPowerDownTime. "},
        {"AutoPowerDownTime off", [](S& s) { return text(s.AutoPowerDownTime()); }, {"GET OFF TIME"}, "0", "-1"},
        {"setAutoPowerDownTime", setter([](S& s) { s.setAutoPowerDownTime(7); }), {"SET OFF TIME 7"}, Done,
         "throws: Unable to set AutoPowerDownTime. "},
        {"AutoPowerDownTime", [](S& s) { return text(s.AutoPowerDownTime()); }, {"GET OFF TIME"}, "7", "-1"},
        {"setBluetoothClass", setter([](S& s) { s.setBluetoothClass(eWHT_BluetoothClass::Bluetooth_Class_3); }),
         {"BLUETOOTH POWER 3"}, Done, "throws: Unable to set Bluetooth class. "},
        {"BluetoothClass", [](S& s) { return text(s.BluetoothClass()); }, {"BLUETOOTH POWER X"}, "3", "-1"},
        {"setButtonBuzzerEnable off", setter([](S& s) { s.setButtonBuzzerEnable(false); }), {"SET BUZZER OFF"},
         Done, "throws: Unable to set button buzzer. "},
        {"ButtonBuzzerEnable off", [](S& s) { return text(s.ButtonBuzzerEnable()); }, {"GET BUZZER"}, "false",
         "false"},
        {"setButtonBuzzerEnable on", setter([](S& s) { s.setButtonBuzzerEnable(true); }), {"SET BUZZER ON"}, Done,
         "throws: Unable to set button buzzer. "},
        {"ButtonBuzzerEnable on", [](S& s) { return text(s.ButtonBuzzerEnable()); }, {"GET BUZZER"}, "true",
         "false"},
        {"SetButtonFunctions",
         setter([](S& s) { s.SetButtonFunctions(eWHT_ButtonFunction::Preset, eWHT_ButtonFunction::Zero); }),
         {"SET BTN FNS 0 2 1"}, Done, "throws: Unable to set button functions. "},
        {"GetButtonFunctions",
         [](S& s) {
             // Both start at -1, so the row shows that the call wrote them. The own tool gives the
             // last two numbers of "SET BTN FNS 0 2 1"; the other tool gives false with both set
             // to 0.
             int b1 = -1, b2 = -1;
             const bool known = s.GetButtonFunctions(b1, b2);
             return text(known) + " " + text(b1) + " " + text(b2);
         },
         {"GET BTN FNS"}, "true 2 1", "false 0 0"},
        {"setDisplayedResolution", setter([](S& s) { s.setDisplayedResolution(4); }), {"SET DPS-4"}, Done,
         "throws: Unable to set Displayed Resolution. "},
        {"DisplayedResolution", [](S& s) { return text(s.DisplayedResolution()); }, {"GET DPS"}, "4", "-1"},
        {"setDisplayLargeSource", setter([](S& s) { s.setDisplayLargeSource(eWHT_DisplayLargeSource::Computed); }),
         {"SET LARGESOURCE 1"}, Done, "throws: Unable to set DisplayLargeSource. "},
        {"DisplayLargeSource", [](S& s) { return text(s.DisplayLargeSource()); }, {"GET LARGESOURCE"}, "1", "-1"},
        {"setDisplayLayout", setter([](S& s) { s.setDisplayLayout(eWHT_DisplayLayout::Large); }), {"SET LAYOUT 1"},
         Done, "throws: Unable to set DisplayLayout. "},
        {"DisplayLayout", [](S& s) { return text(s.DisplayLayout()); }, {"GET LAYOUT"}, "1", "-1"},
        {"setDisplayOrientation",
         setter([](S& s) { s.setDisplayOrientation(eWHT_DisplayOrientation::Clockwise2); }),
         {"DISPLAY ORIENTATION 2"}, Done, "throws: Unable to set display orientation. "},
        {"DisplayOrientation", [](S& s) { return text(s.DisplayOrientation()); }, {"GET DISPOR"}, "2", "-1"},
        {"setOperationMode", setter([](S& s) { s.setOperationMode(eWHT_OperationMode::Max_Tagged); }),
         {"SET OP MODE 5"}, Done, "throws: Unable to set Operation Mode."},
        {"OperationMode", [](S& s) { return text(s.OperationMode()); }, {"GET OP MODE"}, "5",
         "throws: Failed to read Operation Mode."},
        {"setPowerOffButtonOptions",
         setter([](S& s) { s.setPowerOffButtonOptions(eWHT_PowerOffButtonOptions::BothButtons); }),
         {"SET PWRBUTT 4"}, Done, "throws: Unable to set Power Off Function (old firmware?). "},
        {"PowerOffButtonOptions", [](S& s) { return text(s.PowerOffButtonOptions()); }, {"GET PWRBUTT"}, "4", "-1"},
        {"setLimitBuzzerEnable", setter([](S& s) { s.setLimitBuzzerEnable(true); }), {"SET LIMIT BUZZ ON"}, Done,
         "throws: Unable to set limits buzzer. "},
        {"LimitBuzzerEnable", [](S& s) { return text(s.LimitBuzzerEnable()); }, {"GET LIMIT BUZZ ON"}, "true",
         "false"},
        {"setLimitBuzzerRate", setter([](S& s) { s.setLimitBuzzerRate(eWHT_LimitBuzzerRate::OnceSlowOnFail); }),
         {"SET LIMIT BUZZ 1"}, Done, "throws: Unable to set limits buzzer rate. "},
        {"LimitBuzzerRate", [](S& s) { return text(s.LimitBuzzerRate()); }, {"GET LIMIT BUZZ N"}, "1", "-1"},
        {"setLimitLED", setter([](S& s) { s.setLimitLED(eWHT_LimitLED::Red); }), {"SET LIMIT LED 2"}, Done,
         "throws: Unable to set limits LED. "},
        {"LimitLED", [](S& s) { return text(s.LimitLED()); }, {"GET LIMIT LED"}, "2", "-1"},
        {"Limits setEnabled", setter([](S& s) { s.Limits()->setEnabled(true); }), {"SET LIMIT ON"}, Done,
         "throws: Unable to set limits enable. "},
        {"Limits Enabled", [](S& s) { return text(s.Limits()->Enabled()); }, {"GET LIMIT ON"}, "true", "false"},
        {"Upper setValue", setter([](S& s) { s.Limits()->Upper()->setValue(1.5); }), {"SET LIMIT UP 1.5"}, Done,
         "throws: Unable to set UP limit. "},
        {"Upper Value", [](S& s) { return text(s.Limits()->Upper()->Value()); }, {"GET LIMIT UP"}, "1.5", "0"},
        {"Lower setValue", setter([](S& s) { s.Limits()->Lower()->setValue(-0.125); }), {"SET LIMIT LO -0.125"},
         Done, "throws: Unable to set LO limit. "},
        {"Lower Value", [](S& s) { return text(s.Limits()->Lower()->Value()); }, {"GET LIMIT LO"}, "-0.125", "0"},
    };
}

// Camel-case rows, run alike on slots 1 and 2. Every setter throws on the other tool and every
// getter gives a fallback. Channel 2's resolution reads 3 before SetDisplayedResolution and 5
// after it.
std::vector<Row<WCM_DeviceSettings_WHTM>> whtmRows()
{
    using S = WCM_DeviceSettings_WHTM;
    return {
        {"BluetoothClass", [](S& s) { return text(s.BluetoothClass()); }, {"GetBluetoothClass"}, "2", "-1"},
        {"setButton1Function", msetter([](S& s) { s.setButton1Function(eWHT_M_ButtonFunction::PowerOff); }),
         {"SetButton1Function PowerOff"}, Done, "throws: Unable to set button function. "},
        {"Button1Function", [](S& s) { return text(int(s.Button1Function())); }, {"GetButton1Function"}, "2", "0"},
        {"setButton2Function", msetter([](S& s) { s.setButton2Function(eWHT_M_ButtonFunction::Tag); }),
         {"SetButton2Function Tag"}, Done, "throws: Unable to set button function. "},
        {"Button2Function", [](S& s) { return text(int(s.Button2Function())); }, {"GetButton2Function "}, "1", "0"},
        {"BuzzerFunction", [](S& s) { return text(int(s.BuzzerFunction())); }, {"GetBuzzer"}, "1", "0"},
        {"setBuzzerFunction", msetter([](S& s) { s.setBuzzerFunction(eWHT_M_BuzzerFunction::Off); }),
         {"SetBuzzer Off"}, Done, "throws: Unable to set Buzzer function. "},
        {"setDisplayMode", msetter([](S& s) { s.setDisplayMode(eWHT_M_DisplayMode::Charts); }), {"SetDisplayMode 0"},
         Done, "throws: Unable to set display mode. "},
        {"DisplayMode", [](S& s) { return text(s.DisplayMode()); }, {"GetDisplayMode"}, "0", "-1"},
        {"setDisplayOrientation",
         msetter([](S& s) { s.setDisplayOrientation(eWHT_DisplayOrientation::AutoRotate); }),
         {"SetDisplayOrientation 4"}, Done, "throws: Unable to set display orientation. "},
        {"DisplayOrientation", [](S& s) { return text(s.DisplayOrientation()); }, {"GetDisplayOrientation"}, "4",
         "-1"},
        {"setLED1Function", msetter([](S& s) { s.setLED1Function(eWHT_M_LEDFunction::AllOk); }),
         {"SetLED1Function AllOk"}, Done, "throws: Unable to set LED1Function. "},
        {"LED1Function", [](S& s) { return text(int(s.LED1Function())); }, {"GetLED1Function"}, "3", "0"},
        {"setLED2Function", msetter([](S& s) { s.setLED2Function(eWHT_M_LEDFunction::Off); }),
         {"SetLED2Function Off"}, Done, "throws: Unable to set LED2Function. "},
        {"LED2Function", [](S& s) { return text(int(s.LED2Function())); }, {"GetLED2Function"}, "0", "0"},
        {"setLED3Function", msetter([](S& s) { s.setLED3Function(eWHT_M_LEDFunction::LowBatt); }),
         {"SetLED3Function LowBatt"}, Done, "throws: Unable to set LED3Function. "},
        {"LED3Function", [](S& s) { return text(int(s.LED3Function())); }, {"GetLED3Function"}, "4", "0"},
        {"setOffTime", msetter([](S& s) { s.setOffTime(9); }), {"SetOffTime 9"}, Done,
         "throws: Unable to set OffTime. "},
        {"OffTime", [](S& s) { return text(s.OffTime()); }, {"GetOffTime"}, "9", "-1"},
        {"GetDisplayedResolution", [](S& s) { return text(s.GetDisplayedResolution(2)); },
         {"GetDisplayedResolution 2"}, "3", "-1"},
        {"SetDisplayedResolution", msetter([](S& s) { s.SetDisplayedResolution(2, 5); }),
         {"SetDisplayedResolution 2 5\r\n"}, Done, "throws: Unable to set display resolution. "},
        {"GetDisplayedResolution after", [](S& s) { return text(s.GetDisplayedResolution(2)); },
         {"GetDisplayedResolution 2"}, "5", "-1"},
        {"ResetFactorySettings", msetter([](S& s) { s.ResetFactorySettings(); }), {"AssertFactorySettings"}, Done,
         "throws: Unable to ResetFactorySettings. "},
    };
}

// Three one-channel tools of types 1, 2 and 3, left with the settings objects' own waits.
class HandToolSettings : public ::testing::Test {
protected:
    HandToolSettings()
        : bench({handTool(0, 1, "Keywords", "KEYWORDS01", 1), handTool(1, 2, "Camel", "CAMELCASE2", 1),
                 handTool(2, 3, "Module", "MODULEWMM3", 1)})
    {
    }
    // Every test reaches the tools through bench.wcm.
    void SetUp() override { ASSERT_NE(bench.wcm, nullptr); }

    WirelessBench bench;
};

TEST_F(HandToolSettings, KeywordToolAnswersEverySetting)
{
    // A type 1 slot carries keyword settings; a null cast stops the test.
    auto* settings = dynamic_cast<WCM_DeviceSettings_WHT*>(bench.device(0)->Settings());
    ASSERT_NE(settings, nullptr);
    runRows(bench, *settings, whtRows(), false);
}

TEST_F(HandToolSettings, KeywordSettingsFailTheirAnswerTestOnAnotherTool)
{
    // A keyword settings object built over the type 2 device sends its texts to that camel-case
    // tool, whose answers then fail every keyword check.
    WCM_DeviceSettings_WHT onCamelTool(bench.device(1));
    runRows(bench, onCamelTool, whtRows(), true);
}

TEST_F(HandToolSettings, CamelCaseToolsAnswerEverySetting)
{
    // Types 2 and 3 both carry camel-case settings. Each tool keeps its own state, so slot 2 again
    // reads resolution 3 before its own set, as slot 1 did.
    for (int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        auto* settings = dynamic_cast<WCM_DeviceSettings_WHTM*>(bench.device(slot)->Settings());
        ASSERT_NE(settings, nullptr);
        runRows(bench, *settings, whtmRows(), false);
    }
}

TEST_F(HandToolSettings, CamelCaseSettingsFailTheirAnswerTestOnAnotherTool)
{
    // The reverse case: camel-case texts go to the type 1 keyword tool.
    WCM_DeviceSettings_WHTM onKeywordTool(bench.device(0));
    runRows(bench, onKeywordTool, whtmRows(), true);
}

// Two to five places are accepted. Outside that range the setter throws, naming the value and both
// limits, before any payload goes to the module.
TEST_F(HandToolSettings, DisplayedResolutionOutsideTwoToFiveIsRefusedBeforeSending)
{
    auto* settings = dynamic_cast<WCM_DeviceSettings_WHT*>(bench.device(0)->Settings());
    ASSERT_NE(settings, nullptr);
    const struct {
        int places;
        const char* error;
    } cases[] = {
        {6, "Unable to set displayed resolution: 6. Min = 2, Max = 5"},
        {1, "Unable to set displayed resolution: 1. Min = 2, Max = 5"},
        {-3, "Unable to set displayed resolution: -3. Min = 2, Max = 5"},
    };
    for (const auto& c : cases) {
        bench.s.controller().clearTrace();
        EXPECT_EQ(outcome([&] {
                      settings->setDisplayedResolution(c.places);
                      return Done;
                  }),
                  std::string("throws: ") + c.error);
        EXPECT_TRUE(modulePayloads(bench.s.controller()).empty());
    }
}

} // namespace
