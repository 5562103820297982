// Text forms of every enumeration and every error code: each member converts
// to its name and back, no other value has a name, and names match exactly.
#include "ErrorCodeList.h"

#include "KyraxEnumerations.h"
#include "KyraxErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace KyraxLibrary;
using KyraxLibraryTests::kNamedErrorCodes;

namespace {

using Members = std::vector<std::pair<std::string, int>>;

// One parameter of the suite: the enumeration's name, its members as text and value pairs, and two
// wrappers that pass values through int. The name is also the test name. The int wrappers let
// every enumeration share this one type and let values that are not members be cast in.
struct EnumerationCase {
    std::string name;
    Members members;
    std::function<std::string(int)> toText;
    std::function<int(const std::string&)> fromText;
};

// "Text = number; Text = number" -> members in the order given.
Members parseMembers(const std::string& list)
{
    // Builds the member list by splitting the text at each ';'. Within each item, the part before
    // '=' with every space removed becomes the name, and std::stoi reads the part after it,
    // skipping leading blanks. For example, the item " High = 5" gives the pair ("High", 5). An
    // empty list gives no members.
    Members members;
    std::size_t start = 0;
    while (start < list.size()) {
        // The last item has no ';' after it, so its end is taken as the end of the list.
        std::size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        const std::size_t equals = item.find('=');
        std::string text = item.substr(0, equals);
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        // std::stoi throws when nothing numeric follows '=', so a badly written list stops the
        // suite from being built instead of giving a wrong member.
        members.emplace_back(text, std::stoi(item.substr(equals + 1)));
        // Steps past the ';'. After the last item, start is at or beyond the list size, which ends
        // the loop.
        start = end + 1;
    }
    return members;
}

// #E turns the type name into the case name. E##_ToString and E##_FromString paste it into the
// library's function names, so ENUMERATION(eNetSpeed, ...) calls eNetSpeed_ToString and
// eNetSpeed_FromString.
#define ENUMERATION(E, list)                                                         \
    EnumerationCase{#E, parseMembers(list),                                          \
                    [](int v) { return E##_ToString(static_cast<E>(v)); },           \
                    [](const std::string& t) { return static_cast<int>(E##_FromString(t)); }}

std::vector<EnumerationCase> allEnumerations()
{
    // Error codes come from kNamedErrorCodes rather than a literal list, so their case is written
    // out in full instead of going through the macro.
    Members errorMembers;
    for (const auto& named : kNamedErrorCodes)
        errorMembers.emplace_back(named.name, named.code);

    // Each name must be unique and usable as a test name, because the instantiation below names
    // every test after it.
    return {
        EnumerationCase{"eKyraxErrors", errorMembers,
                        [](int v) { return eKyraxErrors_ToString(static_cast<eKyraxErrors>(v)); },
                        [](const std::string& t) { return static_cast<int>(eKyraxErrors_FromString(t)); }},
        ENUMERATION(eNetworkType,
                    "Unknown = 0; RS232 = 2; WIMV2 = 7; RS232IM_Mk2 = 8; VIVED = 13; USBIM_Mk2 = 14; PIM = 18; VIVED2 = 19"),
        ENUMERATION(eNetSpeed,
                    "Low = 0; High = 5; UltraHigh = 6"),
        ENUMERATION(eModuleType,
                    "DP = 0; AIM = 1; LE = 2; EIM = 3; LEIM = 4; DIOM = 5; DIM = 6; LTH = 7; LT = 8; MultiChannel = 9; CONFOCAL = 10; WCM = 11; DIO2 = 12; AGM = 13; LTA = 14; Unknown = 15"),
        ENUMERATION(eGeneration,
                    "Classic = 0; Kyrax2_A = 1; Kyrax2_B = 2; Kyrax3 = 3"),
        ENUMERATION(eUOM,
                    "millimeters = 1; inches = 2; mils = 4"),
        ENUMERATION(eInterfaceBaudRate,
                    "None = -1; BaudDefault = 0; Baud19200 = 2; Baud28800 = 3; Baud38400 = 4; Baud57600 = 5; Baud115200 = 6; Baud230400 = 7; Baud460800 = 8"),
        ENUMERATION(eDynamicRate,
                    "Rate4K = 0; Rate2K = 1; Rate1K = 2; Dynamic2Custom = 3"),
        ENUMERATION(eDynamicState,
                    "Inactive = 0; Prepared = 1; Reading = 2; Processing = 3; Complete = 4"),
        ENUMERATION(eDynamicMode,
                    "Normal = 0; LinkedMaster = 1; LinkedSlave = 2; External = 3"),
        ENUMERATION(eDynamicMasterMode,
                    "NotMaster = -1; Instant = 0; HoldOff = 1; Refaction_Reset = 5; Refaction_Preset = 6"),
        ENUMERATION(eDifferenceMode,
                    "ModeNone = 0; Mode1 = 1; Mode2 = 2"),
        ENUMERATION(eDifferenceModeStatus,
                    "None = 0; Started = 2; Stopped = 3; Reset = 5"),
        ENUMERATION(eBufferedMode,
                    "None = 0; Sync = 1; Sample = 2"),
        ENUMERATION(eBufferedModeStatus,
                    "None = 0; Reading = 1; Finished = 2"),
        ENUMERATION(eResolution,
                    "resNone = 0; res14Bit = 14; res16Bit = 16; res18Bit = 18"),
        ENUMERATION(eAveraging,
                    "averageNone = 0; average1 = 1; average2 = 2; average4 = 4; average8 = 8; average16 = 16; average32 = 32; average64 = 64; average128 = 128; average256 = 256"),
        ENUMERATION(eDimReadMode,
                    "ReadContinuous = 0; ReadOnSwitch = 1; ReadOnSample = 2"),
        ENUMERATION(eReferenceMarkMode,
                    "None = 0; Learn = 1; Recall = 2"),
        ENUMERATION(eEncoderInterfaceType,
                    "Differential = 0; SingleEnded = 1"),
        ENUMERATION(eQuadratureMode,
                    "quadX1 = 0; quadX2 = 1; quadX4 = 2; CountAB = 3; CountDIR = 4"),
        ENUMERATION(eRefAction,
                    "None = 0; ContinuousReset = 1; ContinuousPreset = 2; Reset = 3; Preset = 4"),
        ENUMERATION(eDirection,
                    "Normal = 0; Reversed = 1"),
        ENUMERATION(eDiomIoPinConfig,
                    "output = 0; input = 1"),
        ENUMERATION(eDiomIoPinState,
                    "low = 0; high = 1"),
        ENUMERATION(eDiomInputDebounceTime,
                    "None = 0; Time5ms = 5; Time10ms = 10; Time25ms = 25; Time50ms = 50"),
        ENUMERATION(eDIOOutputMode,
                    "NPN = 0; PNP = 1; TTL = 2"),
        ENUMERATION(eAGM_RotateDisplay,
                    "RotateNone = 0; Rotate90 = 1; Rotate180 = 2; Rotate270 = 3; RotateAuto = 4"),
        ENUMERATION(eAGM_MeasurementMode,
                    "ZeroToScale = 0; Absolute = 1"),
        ENUMERATION(eAGM_UOM,
                    "mm = 0; inches = 1; mils = 2"),
        ENUMERATION(eFilter,
                    "Filter20kHz = 0; Filter4kHz = 1; Filter1kHz = 2; Filter200Hz = 3; Filter25Hz = 4; Filter1Hz = 5; Filter0Hz1 = 6"),
        ENUMERATION(eMeasuringRate,
                    "rateNone = 0; rate250Hz = 1; rate500Hz = 2; rate1kHz = 3; rate2kHz = 4; rate4kHz = 5; rate8kHz = 6; rate10kHz = 7"),
        ENUMERATION(eRead3_ControlCode,
                    "Invalid = 0; NormalFloat = 1; NormalInt7DPs = 2; TaggedFloat = 3; TaggedInt7DPs = 4"),
        ENUMERATION(eRead3_UOM,
                    "Default = 0; Inches = 1; Mils = 2"),
        ENUMERATION(eChannelMask,
                    "None = 0; Ch1 = 1; Ch2 = 2; Ch3 = 4; Ch4 = 8; Ch5 = 16; Ch6 = 32; Ch7 = 64; Ch8 = 128; Ch9 = 256; Ch10 = 512; Ch11 = 1024; Ch12 = 2048; ChALL = 4095"),
        ENUMERATION(eWCM_DeviceStatus,
                    "Unknown = 0; NotConnected = 1; Connecting = 2; Connected = 3; Error = 4"),
        ENUMERATION(eWCM_DeviceType,
                    "None = 0; WHT = 1; WHT_M = 2; WMM_A = 3"),
        ENUMERATION(eWCM_DevicePZAMode,
                    "Absolute = 65; Zero = 90; Preset = 80"),
        ENUMERATION(eWCM_DeviceOutputMode,
                    "Normal = 0; Max = 1; Min = 2; Diff = 3; TaggedLast = 4; TaggedMax = 5; TaggedMin = 6; TaggedDiff = 7"),
        ENUMERATION(eWCM_DeviceLimitState,
                    "Ok = 0; Invalid = 1; Lower = 2; Upper = 3; WarnUpper = 4; WarnLower = 5"),
        ENUMERATION(eWHT_DisplayOrientation,
                    "Standard = 0; Clockwise1 = 1; Clockwise2 = 2; Clockwise3 = 3; AutoRotate = 4"),
        ENUMERATION(eWHT_BluetoothClass,
                    "Bluetooth_Class_1 = 1; Bluetooth_Class_2 = 2; Bluetooth_Class_3 = 3"),
        ENUMERATION(eWHT_DisplayLayout,
                    "Standard = 0; Large = 1"),
        ENUMERATION(eWHT_DisplayLargeSource,
                    "Current = 0; Computed = 1"),
        ENUMERATION(eWHT_LimitStatus,
                    "None = 0; Within = 1; Outside = 2"),
        ENUMERATION(eWHT_OperationMode,
                    "Normal = 0; Maximum = 1; Minimum = 2; Difference = 3; Normal_LastTagged = 4; Max_Tagged = 5; Min_Tagged = 6; Diff_Tagged = 7"),
        ENUMERATION(eWHT_MeasurementMode,
                    "Normal = 65; Zero = 90; Preset = 80"),
        ENUMERATION(eWHT_ButtonFunction,
                    "Tag = 0; Zero = 1; Preset = 2"),
        ENUMERATION(eWHT_PowerOffButtonOptions,
                    "NoButtonPowerOff = 0; Button1 = 1; Button2 = 2; EitherButton = 3; BothButtons = 4"),
        ENUMERATION(eWHT_LimitBuzzerRate,
                    "ThreeFastOnFail = 0; OnceSlowOnFail = 1"),
        ENUMERATION(eWHT_LimitLED,
                    "None = 0; Green = 1; Red = 2; Both = 3"),
        ENUMERATION(eWHT_M_DisplayMode,
                    "Charts = 0; Text = 1"),
        ENUMERATION(eWHT_M_ButtonFunction,
                    "None = 0; Tag = 1; PowerOff = 2"),
        ENUMERATION(eWHT_M_LEDFunction,
                    "Off = 0; Streaming = 1; RangeErr = 2; AllOk = 3; LowBatt = 4"),
        ENUMERATION(eWHT_M_BuzzerFunction,
                    "Off = 0; TagTaken = 1"),
    };
}

// Values that are not members must have no text; the range covers every
// enumeration's members and their gaps, plus the far error codes.
std::vector<int> valuesToScan()
{
    // Covers -16 to 0x2200, which is 8721 consecutive values. This includes the -1 members, every
    // gap up to ChALL (4095) and the 0x21xx error codes. Ten single values are then added, for
    // 8731 in all.
    std::vector<int> values;
    for (int v = -16; v <= 0x2200; ++v)
        values.push_back(v);
    // The 0x10000 to 0x10003 group brackets Unknown (0x10002) and 0x10001. INT_MIN and INT_MAX
    // test the extremes of the int cast.
    for (int v : {0xFFFF, 0x10000, 0x10001, 0x10002, 0x10003, 0x3FFFFF, 0x400000, 0x400001,
                  INT_MIN, INT_MAX})
        values.push_back(v);
    return values;
}

// The char is cast to unsigned char before calling std::tolower, because a negative char value is
// undefined input for it.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Same cast as lowerCase, for the same reason.
std::string upperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Passes only if fromText throws std::runtime_error with exactly this message. A returned value
// fails, and so does a KyraxException. KyraxException must be caught first, because the
// runtime_error handler below would otherwise take it too. Any other exception type escapes, and
// gtest reports it as a failure.
void expectConversionError(const EnumerationCase& enumeration, const std::string& text)
{
    try {
        const int value = enumeration.fromText(text);
        ADD_FAILURE() << enumeration.name << ": \"" << text << "\" converted to " << value;
    } catch (const KyraxException&) {
        ADD_FAILURE() << enumeration.name << ": \"" << text << "\" threw KyraxException";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "StringToEnum Conversion Error") << enumeration.name;
    }
}

class EnumerationText : public ::testing::TestWithParam<EnumerationCase> {};

TEST_P(EnumerationText, EveryMemberConvertsToItsNameAndBack)
{
    const EnumerationCase& enumeration = GetParam();
    // Without this check, an enumeration whose list parsed to nothing would pass every loop below
    // without testing anything.
    ASSERT_FALSE(enumeration.members.empty());
    for (const auto& [text, value] : enumeration.members) {
        // Checks both directions for each member, so a name that converts to the wrong value fails
        // even when the value's text is right.
        EXPECT_EQ(enumeration.toText(value), text) << enumeration.name << " value " << value;
        EXPECT_EQ(enumeration.fromText(text), value) << enumeration.name << " text " << text;
    }
}

TEST_P(EnumerationText, ValuesThatAreNotMembersHaveNoText)
{
    const EnumerationCase& enumeration = GetParam();
    // Non-members must give an empty text rather than throw. For eNetSpeed (0, 5, 6), the value 1
    // must give "".
    for (int value : valuesToScan()) {
        // Membership is decided by value only, so a value listed under two names is never scanned
        // here.
        const bool member =
            std::any_of(enumeration.members.begin(), enumeration.members.end(),
                        [value](const auto& m) { return m.second == value; });
        if (!member) {
            EXPECT_EQ(enumeration.toText(value), "") << enumeration.name << " value " << value;
        }
    }
}

TEST_P(EnumerationText, OnlyTheExactNameConverts)
{
    const EnumerationCase& enumeration = GetParam();
    // Used to skip recased forms that are themselves exact member names.
    auto isMemberText = [&](const std::string& text) {
        return std::any_of(enumeration.members.begin(), enumeration.members.end(),
                           [&](const auto& m) { return m.first == text; });
    };
    // The empty text is tried once per enumeration. Each member then adds its own variants.
    expectConversionError(enumeration, "");
    for (const auto& member : enumeration.members) {
        const std::string& text = member.first;
        // A leading or trailing space, or a trailing CR from a CRLF line end, must not be trimmed
        // away before matching.
        expectConversionError(enumeration, " " + text);
        expectConversionError(enumeration, text + " ");
        expectConversionError(enumeration, text + "\r");
        // Both recased forms are tried. For eModuleType "DP", the lower form "dp" must throw,
        // while the upper form equals "DP" and is skipped. For eUOM "inches", the lower form is
        // the name itself and is skipped.
        for (const std::string& recased : {lowerCase(text), upperCase(text)}) {
            if (!isMemberText(recased))
                expectConversionError(enumeration, recased);
        }
    }
}

// Names each test after the enumeration, for example
// AllEnumerations/EnumerationText.OnlyTheExactNameConverts/eNetSpeed.
INSTANTIATE_TEST_SUITE_P(AllEnumerations, EnumerationText, ::testing::ValuesIn(allEnumerations()),
                         [](const auto& info) { return info.param.name; });

// The cases that callers rely on by name.
TEST(EnumerationText, DocumentedCases)
{
    // 0x2101 and 34 are not named error codes, so both give an empty text.
    EXPECT_EQ(eKyraxErrors_ToString(static_cast<eKyraxErrors>(0x2101)), "");
    EXPECT_EQ(eKyraxErrors_ToString(static_cast<eKyraxErrors>(34)), "");
    EXPECT_EQ(eKyraxErrors_ToString(eKyraxErrors::Unknown), "Unknown");
    // Unknown sits at 0x10002, well outside the 0x21xx codes, which is why valuesToScan adds it
    // separately.
    EXPECT_EQ(static_cast<int>(eKyraxErrors::Unknown), 0x10002);
    EXPECT_EQ(eKyraxErrors_FromString("Timeout"), eKyraxErrors::Timeout);
    // Timeout is 255. The lowercase "timeout" on the next line must throw, because matching is
    // case-sensitive.
    EXPECT_EQ(static_cast<int>(eKyraxErrors_FromString("Timeout")), 255);
    EXPECT_THROW(eKyraxErrors_FromString("timeout"), std::runtime_error);

    // eNetSpeed has a gap between Low (0) and High (5), so 1 has no text.
    EXPECT_EQ(eNetSpeed_ToString(static_cast<eNetSpeed>(1)), "");
    EXPECT_EQ(static_cast<int>(eNetSpeed_FromString("High")), 5);
    // Members may be negative: None and NotMaster both convert to -1.
    EXPECT_EQ(static_cast<int>(eInterfaceBaudRate_FromString("None")), -1);
    EXPECT_EQ(static_cast<int>(eDynamicMasterMode_FromString("NotMaster")), -1);
    EXPECT_EQ(static_cast<int>(eChannelMask_FromString("ChALL")), 4095);
    // eUOM starts at 1, so 0 has no text. inches and mils are 2 and 4, with no member at 3.
    EXPECT_EQ(eUOM_ToString(static_cast<eUOM>(0)), "");
    EXPECT_EQ(static_cast<int>(eUOM::inches), 2);
    EXPECT_EQ(static_cast<int>(eUOM::mils), 4);
    // "dp" is the lower form of the member DP, which is checked here by name as well as in the
    // suite.
    EXPECT_THROW(eModuleType_FromString("dp"), std::runtime_error);
}

} // namespace
