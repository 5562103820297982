// Builds reading formats the way discovery does: identify values, get-info
// values, then Process().
#pragma once

#include "KyraxReadType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace KyraxLibrary::test {

// One field of the information text, padded with blanks to its width.
inline std::string Field(const std::string& value, std::size_t width)
{
    EXPECT_LE(value.size(), width) << "field \"" << value << "\" wider than " << width;
    return (value + std::string(width, ' ')).substr(0, width);
}

// A 32-column information text: column 0, units 1-6, counts per unit 7-14,
// unit offset 15-20, format code 21, read format 22, columns 23-27 (digits A
// and B at 24 and 25), extra value 28-29, resolution factor 30-31.
inline std::string InfoText(const std::string& units, const std::string& countsPerUnit,
                            const std::string& unitOffset, const std::string& formatCode,
                            const std::string& readFormat, const std::string& extra,
                            const std::string& resolution)
{
    return "X" + Field(units, 6) + Field(countsPerUnit, 8) + Field(unitOffset, 6)
        + Field(formatCode, 1) + Field(readFormat, 1) + "00000" + Field(extra, 2)
        + Field(resolution, 2);
}

// A text that carries no numbers: old rules apply.
inline std::string BlankInfoText()
{
    return std::string(32, ' ');
}

struct ModuleReport {
    std::string typeCode{};
    std::string infoText = BlankInfoText();
    std::int32_t firmwareVersion = 0;
    std::int32_t subType = 0;
    std::int32_t identifyStroke = 0;
    std::int32_t infoStroke = 0;
    std::string deviceType = "            ";
    std::int32_t legacyModule = 0;
};

inline KyraxReadType Discover(const ModuleReport& report)
{
    KyraxReadType format;
    format.SetupIdentify("ID00000001", report.deviceType, "1.00 ", report.identifyStroke);
    format.SetupGetInfo(report.legacyModule, report.typeCode, report.subType, 0,
                        report.firmwareVersion, report.infoStroke, report.infoText);
    format.Process();
    return format;
}

} // namespace KyraxLibrary::test
