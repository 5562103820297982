// Counts to units and back, for formats of each origin, and the full scale.
#include "ReadTypeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace KyraxLibrary::test {
namespace {

// One format of each origin with the unit value it gives at 0 counts and at
// `counts` counts.
struct ConversionCase {
    // Shown in the test name output through PrintTo below.
    const char* name;
    ModuleReport report;
    // Set after discovery, since ModuleReport has no field for it.
    double userOffset;
    int counts;
    // Units at 0 counts, which is the unit offset plus any user offset.
    double unitsAtZero;
    double unitsAtCounts;
};

// Makes gtest label each instance by its name instead of dumping the struct's bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ReadTypeConversion : public ::testing::TestWithParam<ConversionCase> {
protected:
    // Each call rebuilds the format from the report, so a test may alter its copy without
    // affecting other tests.
    KyraxReadType Format() const
    {
        KyraxReadType format = Discover(GetParam().report);
        format.userOffset = GetParam().userOffset;
        return format;
    }
};

constexpr double kTolerance = 1e-9;

TEST_P(ReadTypeConversion, ReadGivesUnits)
{
    const ConversionCase& c = GetParam();
    const KyraxReadType format = Format();
    // readCommand 0 marks a format that cannot be read at all, and then every check below would
    // trivially see 0.
    ASSERT_NE(format.readCommand, 0);
    EXPECT_NEAR(format.Read(0), c.unitsAtZero, kTolerance);
    EXPECT_NEAR(format.Read(c.counts), c.unitsAtCounts, kTolerance);
    // The long overload must agree with the int one wherever the value fits both.
    EXPECT_NEAR(format.Read(static_cast<long>(c.counts)), c.unitsAtCounts, kTolerance);
    // 2^31 counts do not fit the 32-bit form.
    const long beyond32Bits = 1L << 31;
    // The long overload must keep scaling linearly past 32 bits. For the linear encoder, 2^31 /
    // 20000 gives about 107374.18 mm above the zero reading; the 1e-3 tolerance allows for the
    // size of such values.
    EXPECT_NEAR(format.Read(beyond32Bits) - format.Read(0),
                static_cast<double>(beyond32Bits) / c.counts * (c.unitsAtCounts - c.unitsAtZero), 1e-3);
}

TEST_P(ReadTypeConversion, ReadDynTakesLow23BitsAsSigned)
{
    const ConversionCase& c = GetParam();
    const KyraxReadType format = Format();
    // Units per count, e.g. 20 / 16384 for the volt module whose 16384 counts span -10 to 10.
    const double perCount = (c.unitsAtCounts - c.unitsAtZero) / c.counts;
    struct Raw {
        int raw;
        int value;
    };
    // Bit 22 is the sign of the low 23 bits. 0x3FFFFF is the largest positive value, 4194303;
    // 0x400000 is -4194304; 0x7FFFFF is -1. Bits above 22 are dropped, so 0x800005 reads as 5. -1
    // and -counts already sign-extend from bit 22 to themselves.
    for (const Raw& r : {Raw{c.counts, c.counts}, Raw{0, 0}, Raw{0x3FFFFF, 4194303},
                         Raw{0x400000, -4194304}, Raw{0x7FFFFF, -1}, Raw{0x800000 | 5, 5},
                         Raw{-1, -1}, Raw{-c.counts, -c.counts}}) {
        EXPECT_NEAR(format.ReadDyn(r.raw), c.unitsAtZero + r.value * perCount, 1e-6)
            << "raw 0x" << std::hex << r.raw;
    }
}

TEST_P(ReadTypeConversion, ReadSumCarriesOffsetPerReading)
{
    const ConversionCase& c = GetParam();
    const KyraxReadType format = Format();
    // ReadSum(sum, n) adds the unit offset once per reading. Three readings summing 3 x counts
    // give 3 x unitsAtCounts, and zero readings give 0 whatever the offset.
    EXPECT_NEAR(format.ReadSum(3L * c.counts, 3), 3 * c.unitsAtCounts, 1e-6);
    EXPECT_NEAR(format.ReadSum(0, 5), 5 * c.unitsAtZero, kTolerance);
    EXPECT_NEAR(format.ReadSum(0, 0), 0.0, kTolerance);
}

TEST_P(ReadTypeConversion, UnitsBackToCounts)
{
    const ConversionCase& c = GetParam();
    const KyraxReadType format = Format();
    // ConvertReadingToCounts is the inverse of Read, including the offset of each case.
    EXPECT_EQ(format.ConvertReadingToCounts(c.unitsAtCounts), c.counts);
    // 16383 and 16384 sit at the 14-bit boundary that several of these formats use as their span.
    for (int n : {0, 1, 2, 7, 100, 16383, 16384}) {
        EXPECT_EQ(format.ConvertReadingToCounts(format.Read(n)), n) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReadTypeConversion,
    ::testing::Values(
        // 16384 counts over 2 mm.
        ConversionCase{"ProbeOldRules", {.typeCode = "DP  ", .identifyStroke = 2}, 0.0, 8192, 0.0, 1.0},
        ConversionCase{"FirstGenerationProbe", {.identifyStroke = 4, .legacyModule = 1}, 0.0, 4096, 0.0, 1.0},
        ConversionCase{"LinearEncoder", {.typeCode = "LE  "}, 0.0, 20000, 0.0, 1.0},
        ConversionCase{"EncoderInput", {.typeCode = "DE  "}, 0.0, 1234, 0.0, 1234.0},
        ConversionCase{"DigitalInputOutput", {.typeCode = "DIOM"}, 0.0, 3, 0.0, 3.0},
        ConversionCase{"AnalogueVolts", {.typeCode = "DA  ", .deviceType = "A379088"}, 0.0, 16384, -10.0, 10.0},
        ConversionCase{"AnalogueMilliamps", {.typeCode = "DA  ", .deviceType = "A566042"}, 0.0, 16384, 4.0, 20.0},
        ConversionCase{"Temperature", {.typeCode = "DA  ", .deviceType = "A519242"}, 0.0, 1820444,
                       -50.0, 99950.0},
        ConversionCase{"LoadCell", {.typeCode = "DA  ", .deviceType = "A527355"}, 0.0, 546133, 0.0, 10000.0},
        // New format: 4 x 1000 counts per unit, -1.5 at 0 counts, plus a user offset.
        ConversionCase{"NewFormatWithOffsets",
                       {.typeCode = "DP  ",
                        .infoText = InfoText("mm", "1000", "-1.5", "3", "2", "00", "04"),
                        .firmwareVersion = 150},
                       0.25, 4000, -1.25, -0.25},
        ConversionCase{"NewFormatEighteenBits",
                       {.typeCode = "LE  ",
                        .infoText = InfoText("mm", "16384", "0", "3", "1", "00", "16"),
                        .firmwareVersion = 150},
                       0.0, 262144, 0.0, 1.0}));

TEST(ReadTypeConversion, NegativeUnitsTruncateTowardZero)
{
    // One count per unit: +0.5 and truncation toward zero.
    const KyraxReadType format = Discover({.typeCode = "DE  "});
    // Traces: 2.5 + 0.5 = 3 gives 3; -1.7 + 0.5 = -1.2 truncates to -1; -2.0 + 0.5 = -1.5
    // truncates to -1; -1.2 + 0.5 = -0.7 truncates to 0.
    struct Case {
        double units;
        int counts;
    };
    for (const Case& c : {Case{2.4, 2}, Case{2.5, 3}, Case{-0.4, 0}, Case{-1.2, 0},
                          Case{-1.7, -1}, Case{-2.0, -1}, Case{-2.6, -2}}) {
        EXPECT_EQ(format.ConvertReadingToCounts(c.units), c.counts) << c.units;
    }
}

TEST(ReadTypeConversion, UnitsBeyond32BitsAreHeldAtLimit)
{
    const KyraxReadType format = Discover({.typeCode = "LE  "});
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    // At 20000 counts per mm, 1e9 mm would be 2e13 counts, so the result is held at the int32
    // limit instead of overflowing.
    EXPECT_EQ(format.ConvertReadingToCounts(1e9), highest);
    EXPECT_EQ(format.ConvertReadingToCounts(-1e9), lowest);
    EXPECT_EQ(format.ConvertReadingToCounts(std::numeric_limits<double>::infinity()), highest);
    EXPECT_EQ(format.ConvertReadingToCounts(-std::numeric_limits<double>::infinity()), lowest);
    // NaN has no side to be held at, so it gives 0.
    EXPECT_EQ(format.ConvertReadingToCounts(std::nan("")), 0);
    // Just inside the range still converts.
    EXPECT_EQ(format.ConvertReadingToCounts(100000.0), 2000000000);
}

TEST(ReadTypeConversion, UnreadableFormatGivesZero)
{
    // A type code no rule knows leaves readCommand at 0.
    KyraxReadType unknown = Discover({.typeCode = "XYZ "});
    ASSERT_EQ(unknown.readCommand, 0);
    // Even with an offset of its own, a module that cannot be read gives 0.
    unknown.unitOffset = 5.0;
    unknown.userOffset = 1.0;
    EXPECT_EQ(unknown.Read(100), 0.0);
    EXPECT_EQ(unknown.Read(100L), 0.0);
    EXPECT_EQ(unknown.ReadDyn(100), 0.0);
    EXPECT_EQ(unknown.ReadSum(100, 2), 0.0);
    EXPECT_EQ(unknown.ConvertReadingToCounts(3.0), 0);
}

TEST(ReadTypeConversion, ZeroScaleGivesZeroNotInfinity)
{
    KyraxReadType format = Discover({.typeCode = "LE  "});
    using Damage = void (*)(KyraxReadType&);
    // The unary + turns each capture-free lambda into a plain function pointer, so the braced list
    // has one element type. Each lambda damages the scale a different way: zero counts per unit,
    // zero resolution factor, infinite counts per unit.
    for (Damage scale : {+[](KyraxReadType& f) { f.countsPerUnit = 0.0; },
                         +[](KyraxReadType& f) { f.resolutionFactor = 0; },
                         +[](KyraxReadType& f) { f.countsPerUnit = std::numeric_limits<double>::infinity(); }}) {
        // Each damage starts from a fresh copy of the working format, so only one fault is present
        // at a time.
        KyraxReadType broken = format;
        scale(broken);
        // Each function must give 0 rather than infinity or NaN when the scale is unusable.
        EXPECT_EQ(broken.Read(100), 0.0);
        EXPECT_EQ(broken.ReadDyn(100), 0.0);
        EXPECT_EQ(broken.ReadSum(100, 2), 0.0);
        EXPECT_EQ(broken.ConvertReadingToCounts(3.0), 0);
    }
}

TEST(ReadTypeFullScale, FollowsResolutionFactor)
{
    struct Case {
        int factor;
        int fullScale;
    };
    // Only factors 1, 4 and 16 scale the full scale as 16384 x factor. Zero, 2 and negative
    // factors all keep 16384.
    for (const Case& c : {Case{1, 16384}, Case{4, 65536}, Case{16, 262144}, Case{0, 16384},
                          Case{2, 16384}, Case{-4, 16384}}) {
        // A default-built format never passes through Process, so only UpdateFullScale sets its
        // full scale.
        KyraxReadType format;
        format.resolutionFactor = c.factor;
        format.UpdateFullScale();
        EXPECT_EQ(format.fullScaleCounts, c.fullScale) << "factor " << c.factor;
    }
}

TEST(ReadTypeFullScale, FollowsResolutionOfInformationText)
{
    const KyraxReadType format = Discover({.typeCode = "DP  ",
                                           .infoText = InfoText("mm", "8192", "0", "3", "2", "00", "16"),
                                           .firmwareVersion = 150});
    KyraxReadType updated = format;
    // Discovery alone leaves fullScaleCounts at 0. UpdateFullScale must be called to fill it, here
    // from resolution "16": 16384 x 16 = 262144.
    EXPECT_EQ(updated.fullScaleCounts, 0);
    updated.UpdateFullScale();
    EXPECT_EQ(updated.fullScaleCounts, 262144);
}

} // namespace
} // namespace KyraxLibrary::test
