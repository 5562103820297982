// The fixed-column information text that a module returns from get-info.
// The text comes from the device: every column is checked against its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace KyraxLibrary::detail {

// The numbers that the information text of a newer module carries.
struct InfoTextNumbers {
    double countsPerUnit = 0.0;
    double unitOffset = 0.0;
    std::int32_t formatCode = 0;
    std::int32_t readFormat = 0;
    std::int32_t resolutionFactor = 0;
    std::int32_t extraInfoValue = 0;
};

// Columns [first, first + width) of text, cut short at its end (empty when
// the text ends before first).
std::string InfoTextColumns(const std::string& text, std::size_t first, std::size_t width);

// The last two characters of the text read as a number of at least 1 mark a
// text that carries the new fixed-column format.
bool CarriesNewFormatMarker(const std::string& infoText);

// All numbers of the text, or nothing when any field is missing, blank, cut
// short by the end of the text, not a number, or gives a scale of zero.
std::optional<InfoTextNumbers> ParseInfoTextNumbers(const std::string& infoText);

} // namespace KyraxLibrary::detail
