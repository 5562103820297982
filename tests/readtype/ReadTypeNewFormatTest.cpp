// Set-up from the fixed columns of the information text of newer modules, and
// what happens when the text does not carry its numbers.
#include "ReadTypeFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace KyraxLibrary::test {
namespace {

using namespace std::string_literals;

TEST(ReadTypeNewFormat, ColumnsGiveEveryNumber)
{
    // Firmware 120 falls in the second-generation B band. The text gives 1000.5 x 4 = 4002 counts
    // per inch, so 4002 counts read -1.5 + 1 = -0.5.
    const KyraxReadType format =
        Discover({.typeCode = "LE  ",
                  .infoText = InfoText("inch", "1000.5", "-1.5", "6", "1", "07", "04"),
                  .firmwareVersion = 120});
    // The units column keeps its blank padding to six characters.
    EXPECT_EQ(format.unitsText, "inch  ");
    EXPECT_EQ(format.countsPerUnit, 1000.5);
    EXPECT_EQ(format.unitOffset, -1.5);
    EXPECT_EQ(format.formatCode, 6);
    EXPECT_EQ(format.readFormat, 1);
    // For this text, readCommand matches the read-format column.
    EXPECT_EQ(format.readCommand, 1);
    EXPECT_EQ(format.resolutionFactor, 4);
    EXPECT_EQ(format.extraInfoValue, 7);
    EXPECT_FALSE(format.oldFormat);
    EXPECT_EQ(format.generation, eGeneration::Kyrax2_B);
    EXPECT_EQ(format.description, "Linear Encoder");
    EXPECT_EQ(format.moduleType, eModuleType::LE);
    // A linear encoder carries a blank family letter.
    EXPECT_EQ(format.familyLetter, ' ');
    // 4 x 1000.5 counts per inch, from -1.5 inch at 0 counts.
    EXPECT_DOUBLE_EQ(format.Read(4002), -0.5);
}

// The last two characters must parse as a positive number, possibly with a leading blank as in "
// 4", for the text's numbers to be used. "00", "ab", "-1" and blanks fall back to the old rules.
TEST(ReadTypeNewFormat, LastTwoCharactersSelectTheFormat)
{
    struct Case {
        std::string text;
        bool newFormat;
    };
    // The first 30 columns, with the empty resolution field's two blanks cut off, so each row
    // supplies its own last two characters.
    const std::string body = InfoText("mm", "500", "0", "3", "2", "00", "").substr(0, 30);
    for (const Case& c : {Case{body + "01", true}, Case{body + " 4", true}, Case{body + "16", true},
                          Case{body + "00", false}, Case{body + "ab", false},
                          Case{body + "-1", false}, Case{body + "  ", false}}) {
        SCOPED_TRACE(c.text);
        // Identify stroke 2 is what the old rules use: 16384 / 2 = 8192 counts per mm.
        const KyraxReadType format =
            Discover({.typeCode = "DP  ", .infoText = c.text, .firmwareVersion = 160, .identifyStroke = 2});
        if (c.newFormat) {
            EXPECT_EQ(format.countsPerUnit, 500.0);
            EXPECT_EQ(format.generation, eGeneration::Kyrax3);
        } else {
            EXPECT_EQ(format.countsPerUnit, 8192.0);
            EXPECT_EQ(format.generation, eGeneration::Kyrax2_A);
            EXPECT_EQ(format.description, "Digital Probe");
        }
        // oldFormat stays false on both paths, so it does not record which rules supplied the
        // numbers.
        EXPECT_FALSE(format.oldFormat);
    }
}

// Firmware version alone sets generation here: below 100 is 2_A, 100 to 149 is 2_B, and 150 and
// above is the third generation.
TEST(ReadTypeNewFormat, FirmwareVersionSelectsGeneration)
{
    struct Case {
        int firmware;
        eGeneration generation;
    };
    for (const Case& c : {Case{0, eGeneration::Kyrax2_A}, Case{99, eGeneration::Kyrax2_A},
                          Case{100, eGeneration::Kyrax2_B}, Case{149, eGeneration::Kyrax2_B},
                          Case{150, eGeneration::Kyrax3}, Case{400, eGeneration::Kyrax3}}) {
        const KyraxReadType format =
            Discover({.typeCode = "DP  ",
                      .infoText = InfoText("mm", "8192", "0", "3", "2", "00", "01"),
                      .firmwareVersion = c.firmware});
        EXPECT_EQ(format.generation, c.generation) << "firmware " << c.firmware;
    }
}

struct KindCase {
    std::string typeCode;
    int subType;
    std::string description;
    eModuleType moduleType;
};

// Prints the type code in quotes so its trailing blanks show in test names.
void PrintTo(const KindCase& c, std::ostream* os) { *os << '"' << c.typeCode << "\"/" << c.subType; }

class ReadTypeNewFormatKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ReadTypeNewFormatKinds, TypeCodeAndSubTypeSelectKind)
{
    const KindCase& c = GetParam();
    // The same text is used for every kind, so any difference in the results comes from the type
    // code and subtype alone.
    const KyraxReadType format =
        Discover({.typeCode = c.typeCode,
                  .infoText = InfoText("V", "819.2", "-10", "3", "0", "00", "01"),
                  .firmwareVersion = 150,
                  .subType = c.subType});
    EXPECT_EQ(format.description, c.description);
    EXPECT_EQ(format.moduleType, c.moduleType);
    // The numbers stay those of the text whatever the kind.
    EXPECT_EQ(format.countsPerUnit, 819.2);
    // The read-format column holds 0 here, yet readCommand comes out 2, so readCommand is not
    // simply a copy of that column.
    EXPECT_EQ(format.readCommand, 2);
}

// Probe subtypes 1 to 5 pick other kinds, while 6 and -1 fall back to the plain probe. Type codes
// match regardless of case. An analogue module picks its kind by subtype. An unknown code such as
// "QRS " becomes the description itself with kind Unknown.
INSTANTIATE_TEST_SUITE_P(
    TypeCodes, ReadTypeNewFormatKinds,
    ::testing::Values(
        KindCase{"DP  ", 0, "Digital Probe", eModuleType::DP},
        KindCase{"DP  ", 1, "LT", eModuleType::LT},
        KindCase{"DP  ", 2, "LTH", eModuleType::LTH},
        KindCase{"DP  ", 3, "CONFOCAL", eModuleType::CONFOCAL},
        KindCase{"DP  ", 4, "AGM", eModuleType::AGM},
        KindCase{"DP  ", 5, "LTA", eModuleType::LTA},
        KindCase{"DP  ", 6, "Digital Probe", eModuleType::DP},
        KindCase{"DP  ", -1, "Digital Probe", eModuleType::DP},
        KindCase{"dp  ", 1, "LT", eModuleType::LT},
        KindCase{"LE  ", 0, "Linear Encoder", eModuleType::LE},
        KindCase{"DE  ", 0, "Rotary Encoder", eModuleType::EIM},
        KindCase{"DK  ", 0, "Block Gauge", eModuleType::DP},
        KindCase{"DD  ", 0, "Digital Displacement", eModuleType::DP},
        KindCase{"DM  ", 0, "Mini Probe", eModuleType::DP},
        KindCase{"DL  ", 0, "Lever Probe", eModuleType::DP},
        KindCase{"DU  ", 0, "Flexure", eModuleType::DP},
        KindCase{"DZ  ", 0, "Short Probe", eModuleType::DP},
        KindCase{"DIOM", 0, "DIOM", eModuleType::DIOM},
        KindCase{"DIO2", 0, "DIO2", eModuleType::DIO2},
        KindCase{"DA  ", 0, "AIM (mA)", eModuleType::AIM},
        KindCase{"DA  ", 1, "LT", eModuleType::LT},
        KindCase{"DIM ", 0, "DIM", eModuleType::DIM},
        // "MDM" contains "DM"; a motor drive module is no mini probe.
        KindCase{"MDM ", 0, "Motor Drive Module", eModuleType::Unknown},
        KindCase{"BASE", 0, "Multi Channel Module", eModuleType::MultiChannel},
        KindCase{"WCM ", 0, "WCM", eModuleType::WCM},
        KindCase{"QRS ", 0, "QRS ", eModuleType::Unknown}));

TEST(ReadTypeNewFormat, EncoderInterfaceIsInMillimetres)
{
    const KyraxReadType format =
        Discover({.typeCode = "DH  ",
                  .infoText = InfoText("cnt", "1000", "0", "3", "2", "00", "01"),
                  .firmwareVersion = 150});
    // The encoder interface always reads in millimetres. The text's "cnt" is replaced, padded to
    // eight characters, while counts per unit still come from the text.
    EXPECT_EQ(format.description, "LEIM");
    EXPECT_EQ(format.moduleType, eModuleType::LEIM);
    EXPECT_EQ(format.unitsText, "mm      ");
    EXPECT_EQ(format.countsPerUnit, 1000.0);
}

// A linear encoder whose text says 500 counts per unit: when the text is
// unusable it must read as the type code says (20000 counts per mm), with
// generation and kind still from firmware version and type code.
struct BrokenTextCase {
    // Shown in the test name output through PrintTo below.
    const char* name;
    // Every text here ends in a positive two-character marker or is otherwise unusable, so the new
    // rules are tried and must be abandoned.
    std::string text;
};

void PrintTo(const BrokenTextCase& c, std::ostream* os) { *os << c.name; }

class ReadTypeBrokenInfoText : public ::testing::TestWithParam<BrokenTextCase> {};

TEST_P(ReadTypeBrokenInfoText, NumbersComeFromTypeCode)
{
    const KyraxReadType format =
        Discover({.typeCode = "LE  ", .infoText = GetParam().text, .firmwareVersion = 150});
    // Even on this fallback oldFormat stays false.
    EXPECT_FALSE(format.oldFormat);
    EXPECT_EQ(format.unitsText, "mm    ");
    // Every number reverts to the linear encoder's defaults: 20000 counts per mm, offset 0, format
    // 3, read 2, resolution 1, extra 0.
    EXPECT_EQ(format.countsPerUnit, 20000.0);
    EXPECT_EQ(format.unitOffset, 0.0);
    EXPECT_EQ(format.formatCode, 3);
    EXPECT_EQ(format.readFormat, 2);
    EXPECT_EQ(format.readCommand, 2);
    EXPECT_EQ(format.resolutionFactor, 1);
    EXPECT_EQ(format.extraInfoValue, 0);
    // Generation still comes from firmware 150, not from the text.
    EXPECT_EQ(format.generation, eGeneration::Kyrax3);
    EXPECT_EQ(format.description, "Linear Encoder");
    EXPECT_EQ(format.moduleType, eModuleType::LE);
    EXPECT_DOUBLE_EQ(format.Read(20000), 1.0);
}

// The resolution rows append "01" so the last two characters still select the new rules. That
// makes the text 34 columns, and the blank, zero or negative resolution field must still be
// rejected. Cutting at 31 leaves "71" as the last two characters, still positive.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTypeBrokenInfoText,
    ::testing::Values(
        BrokenTextCase{"AllBlankButMarker", std::string(30, ' ') + "01"},
        BrokenTextCase{"CountsPerUnitBlank", InfoText("mm", "", "0.5", "3", "1", "07", "04")},
        BrokenTextCase{"UnitOffsetBlank", InfoText("mm", "500", "", "3", "1", "07", "04")},
        BrokenTextCase{"FormatCodeBlank", InfoText("mm", "500", "0.5", "", "1", "07", "04")},
        BrokenTextCase{"ReadFormatBlank", InfoText("mm", "500", "0.5", "3", "", "07", "04")},
        BrokenTextCase{"ResolutionBlank", InfoText("mm", "500", "0.5", "3", "1", "07", "") + "01"},
        BrokenTextCase{"ExtraValueBlank", InfoText("mm", "500", "0.5", "3", "1", "", "04")},
        BrokenTextCase{"CountsPerUnitNotANumber", InfoText("mm", "abcdefgh", "0.5", "3", "1", "07", "04")},
        BrokenTextCase{"UnitOffsetNotANumber", InfoText("mm", "500", "--", "3", "1", "07", "04")},
        BrokenTextCase{"FormatCodeNotANumber", InfoText("mm", "500", "0.5", "x", "1", "07", "04")},
        BrokenTextCase{"ReadFormatNotANumber", InfoText("mm", "500", "0.5", "3", ".", "07", "04")},
        BrokenTextCase{"CountsPerUnitTabs", InfoText("mm", "\t\t\t\t\t\t\t\t", "0.5", "3", "1", "07", "04")},
        BrokenTextCase{"FieldsOfNuls", InfoText("mm", std::string(8, '\0'), "0.5", "3", "1", "07", "04")},
        BrokenTextCase{"CountsPerUnitZero", InfoText("mm", "0.000", "0.5", "3", "1", "07", "04")},
        BrokenTextCase{"ResolutionZero", InfoText("mm", "500", "0.5", "3", "1", "07", "00") + "01"},
        BrokenTextCase{"ResolutionNegative", InfoText("mm", "500", "0.5", "3", "1", "07", "-4") + "01"},
        // Cut after column 30: the resolution "16" would read as 1.
        BrokenTextCase{"ResolutionCutShort", InfoText("mm", "500", "0.5", "3", "1", "07", "16").substr(0, 31)},
        BrokenTextCase{"TextEndsInsideFields", "X mm   500   01"},
        BrokenTextCase{"OnlyMarker", "01"}));

// A number that fails after others were read leaves nothing of the text
// behind: the probe without stroke keeps its counts per unit of 1.0, not the
// 1000 of the text.
TEST(ReadTypeBrokenInfoText, PartlyReadNumbersAreNotKept)
{
    const KyraxReadType format =
        Discover({.typeCode = "DP  ",
                  .infoText = InfoText("mm", "1000", "x", "3", "1", "07", "04"),
                  .firmwareVersion = 150});
    // The counts per unit of 1000 read before the failing offset "x" are discarded. The resolution
    // goes back to 1, and readCommand comes from the type code.
    EXPECT_EQ(format.countsPerUnit, 1.0);
    EXPECT_EQ(format.unitOffset, 0.0);
    EXPECT_EQ(format.resolutionFactor, 1);
    EXPECT_EQ(format.readCommand, 2);
    EXPECT_EQ(format.generation, eGeneration::Kyrax3);
}

// Kind and generation do not come from the text, so a module whose text is
// damaged is still built as the kind it is.
TEST(ReadTypeBrokenInfoText, KindSurvivesDamagedText)
{
    // Each kind is checked against a text whose counts per unit "12x" and blank offset both fail.
    struct Case {
        std::string typeCode;
        int subType;
        eModuleType moduleType;
        std::string description;
    };
    for (const Case& c : {Case{"WCM ", 0, eModuleType::WCM, "WCM"},
                          Case{"DP  ", 2, eModuleType::LTH, "LTH"},
                          Case{"BASE", 0, eModuleType::MultiChannel, "Multi Channel Module"}}) {
        SCOPED_TRACE(c.typeCode);
        const KyraxReadType format =
            Discover({.typeCode = c.typeCode,
                      .infoText = InfoText("mm", "12x", "", "3", "1", "07", "04"),
                      .firmwareVersion = 155,
                      .subType = c.subType});
        EXPECT_EQ(format.moduleType, c.moduleType);
        EXPECT_EQ(format.description, c.description);
        EXPECT_EQ(format.generation, eGeneration::Kyrax3);
        EXPECT_FALSE(format.oldFormat);
    }
}

TEST(ReadTypeBrokenInfoText, NeverThrowsOnDeviceText)
{
    // Device text of any length or bytes: empty, one character, NULs, long runs of digits, signs
    // and dots, high bytes ending in the marker, and fields filled to their widths.
    const std::string texts[] = {
        "",
        "1",
        "\0\0"s,
        std::string(32, '\0'),
        std::string(32, '9'),
        std::string(32, '-'),
        std::string(32, '.'),
        std::string(1000, '7'),
        "\xff\xfe\x80\x01" + std::string(26, '\x90') + "01",
        InfoText("mm", "99999999", "999999", "9", "9", "99", "99"),
        InfoText("mm", "-.-.-.-.", "......", "-", "-", "--", "01"),
    };
    // Type codes include empty and one-character ones, shorter than the four characters used
    // elsewhere.
    for (const char* typeCode : {"", "D", "DP  ", "\xff\xff\xff\xff", "DA  "}) {
        for (const std::string& text : texts) {
            KyraxReadType format;
            // Empty identify values and stroke 0, so nothing from identify can supply a fallback.
            format.SetupIdentify("", "", "", 0);
            format.SetupGetInfo(0, typeCode, 0, 0, 150, 0, text);
            ASSERT_NO_THROW(format.Process()) << typeCode << " / " << text.size() << " characters";
            // Whatever the input, readCommand stays in 0..2.
            EXPECT_TRUE(format.readCommand >= 0 && format.readCommand <= 2);
        }
    }
}

// The first Process takes 500 from the text. The second, given a blank text, falls back to 20000
// and resolution 1, but keeps the user offset set in between. Since 20000 counts read 1.0 + 0.25,
// the earlier text's unit offset of 0.5 is not kept.
TEST(ReadTypeProcess, ReprocessingKeepsUserOffset)
{
    KyraxReadType format;
    format.SetupIdentify("ID00000001", "            ", "1.00 ", 0);
    format.SetupGetInfo(0, "LE  ", 0, 0, 150, 0, InfoText("mm", "500", "0.5", "3", "1", "07", "04"));
    format.Process();
    ASSERT_EQ(format.countsPerUnit, 500.0);
    format.userOffset = 0.25;

    format.SetupGetInfo(0, "LE  ", 0, 0, 150, 0, BlankInfoText());
    format.Process();
    EXPECT_EQ(format.countsPerUnit, 20000.0);
    EXPECT_EQ(format.resolutionFactor, 1);
    EXPECT_EQ(format.userOffset, 0.25);
    EXPECT_DOUBLE_EQ(format.Read(20000), 1.25);
}

struct StrokeCase {
    const char* name;
    ModuleReport report;
    double stroke;
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class ReadTypeStroke : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(ReadTypeStroke, FromIdentifyOrInformation)
{
    // Compared exactly, since each expected stroke is a plain scaled value.
    EXPECT_EQ(Discover(GetParam().report).stroke, GetParam().stroke);
}

// Only the units vary between stroke cases; the other columns stay fixed.
std::string TextInUnits(const std::string& units)
{
    return InfoText(units, "1000", "0", "3", "2", "00", "01");
}

// A positive identify stroke beats the info stroke. Otherwise the info stroke is scaled by units:
// 2500 mm gives 2.5, 10000 V gives 10, 2000 mV/V gives 2, and 500 uV gives 0.5. Inches are not
// scaled, and blanks around " mm " are ignored. An info stroke of 1 gives 1.0. With no stroke,
// firmware below 150 gives 1.0 and 150 gives 0.0. Old rules divide by 1000 only for millimetre
// modules.
INSTANTIATE_TEST_SUITE_P(
    Strokes, ReadTypeStroke,
    ::testing::Values(
        StrokeCase{"IdentifyStrokeWins", {.typeCode = "DP  ", .identifyStroke = 3, .infoStroke = 2500}, 3.0},
        StrokeCase{"InfoStrokeOne",
                   {.typeCode = "DP  ", .infoText = TextInUnits("mm"), .firmwareVersion = 160, .infoStroke = 1},
                   1.0},
        StrokeCase{"NoStrokeBeforeThirdGeneration",
                   {.typeCode = "DP  ", .infoText = TextInUnits("mm"), .firmwareVersion = 149}, 1.0},
        StrokeCase{"NoStrokeThirdGeneration",
                   {.typeCode = "DP  ", .infoText = TextInUnits("mm"), .firmwareVersion = 150}, 0.0},
        StrokeCase{"Millimetres",
                   {.typeCode = "DP  ", .infoText = TextInUnits(" mm "), .firmwareVersion = 150, .infoStroke = 2500},
                   2.5},
        StrokeCase{"Volts",
                   {.typeCode = "DA  ", .infoText = TextInUnits("V"), .firmwareVersion = 150, .infoStroke = 10000},
                   10.0},
        StrokeCase{"MillivoltsPerVolt",
                   {.typeCode = "DA  ", .infoText = TextInUnits("mV/V"), .firmwareVersion = 150, .infoStroke = 2000},
                   2.0},
        StrokeCase{"Microvolts",
                   {.typeCode = "DA  ", .infoText = TextInUnits("uV"), .firmwareVersion = 150, .infoStroke = 500},
                   0.5},
        StrokeCase{"Inches",
                   {.typeCode = "DP  ", .infoText = TextInUnits("in"), .firmwareVersion = 150, .infoStroke = 3},
                   3.0},
        StrokeCase{"NegativeIdentifyStrokeIgnored",
                   {.typeCode = "DP  ", .infoText = TextInUnits("mm"), .firmwareVersion = 150,
                    .identifyStroke = -2, .infoStroke = 4000},
                   4.0},
        StrokeCase{"OldRulesInMillimetres", {.typeCode = "LE  ", .infoStroke = 25}, 0.025},
        StrokeCase{"OldRulesUnitless", {.typeCode = "DIOM", .infoStroke = 25}, 25.0},
        StrokeCase{"FirstGeneration", {.infoStroke = 0, .legacyModule = 1}, 1.0}));

} // namespace
} // namespace KyraxLibrary::test
