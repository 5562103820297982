#include "detail/ReadTypeInfoText.h"

#include "KyraxUtilities.h"

#include <stdexcept>

namespace KyraxLibrary::detail {

namespace {

struct Column {
    std::size_t first;
    std::size_t width;
};

constexpr Column kCountsPerUnit{7, 8};
constexpr Column kUnitOffset{15, 6};
constexpr Column kFormatCode{21, 1};
constexpr Column kReadFormat{22, 1};
constexpr Column kExtraInfoValue{28, 2};
constexpr Column kResolutionFactor{30, 2};

// A field must lie wholly inside the text: a number cut short by the end of
// the text ("16" read as "1") would be a wrong value, not a missing one.
bool FieldPresent(const std::string& text, Column column)
{
    return column.first + column.width <= text.size()
        && !StringIsNullOrWhiteSpace(text.substr(column.first, column.width));
}

} // namespace

std::string InfoTextColumns(const std::string& text, std::size_t first, std::size_t width)
{
    if (first >= text.size()) {
        return {};
    }
    return text.substr(first, width);
}

bool CarriesNewFormatMarker(const std::string& infoText)
{
    if (infoText.size() < 2) {
        return false;
    }
    try {
        return KyraxNumberStrToInt(infoText.substr(infoText.size() - 2)) >= 1;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::optional<InfoTextNumbers> ParseInfoTextNumbers(const std::string& infoText)
{
    // A blank text (columns 1 to 29 all blank) fails here already, at the
    // counts-per-unit field.
    for (Column required : {kCountsPerUnit, kUnitOffset, kFormatCode, kReadFormat,
                            kResolutionFactor}) {
        if (!FieldPresent(infoText, required)) {
            return std::nullopt;
        }
    }
    const auto field = [&infoText](Column column) {
        return infoText.substr(column.first, column.width);
    };
    InfoTextNumbers numbers;
    try {
        numbers.countsPerUnit = KyraxNumberStrToDouble(field(kCountsPerUnit));
        numbers.unitOffset = KyraxNumberStrToDouble(field(kUnitOffset));
        numbers.formatCode = KyraxNumberStrToInt(field(kFormatCode));
        numbers.readFormat = KyraxNumberStrToInt(field(kReadFormat));
        numbers.resolutionFactor = KyraxNumberStrToInt(field(kResolutionFactor));
        numbers.extraInfoValue = KyraxNumberStrToInt(field(kExtraInfoValue));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    // Every reading is divided by countsPerUnit x resolutionFactor: a zero
    // scale would turn readings into infinities, and a resolution factor below
    // 1 names no resolution the modules have.
    if (numbers.countsPerUnit == 0.0 || numbers.resolutionFactor < 1) {
        return std::nullopt;
    }
    return numbers;
}

} // namespace KyraxLibrary::detail
