#include "KyraxUtilities.h"

#include <cctype>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace KyraxLibrary {
namespace {

// Device texts carry units and labels around their numbers ("V1.5", "-0.25mm");
// only the characters that can make up a number are kept.
std::string numberCharacters(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            kept += c;
    }
    return kept;
}

// The caller's output locale keeps its other facets, but the decimal point is
// always '.' and nothing is grouped, so texts round-trip whatever the locale.
std::locale numberLocale()
{
    return std::locale(std::cout.getloc(), new kyraxNumberFormat);
}

// The stream stops at the first character that cannot continue the number, so
// "12.7" read as an integer gives 12. A value that does not fit the type fails
// the stream rather than coming back clamped.
template <typename Number>
Number parseNumber(const std::string& text)
{
    std::istringstream in(numberCharacters(text));
    in.imbue(numberLocale());
    Number value{};
    in >> value;
    if (in.fail())
        throw std::runtime_error("Unable to parse number.");
    return value;
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

} // namespace

int KyraxNumberStrToInt(const std::string& text) { return parseNumber<std::int32_t>(text); }

double KyraxNumberStrToDouble(const std::string& text) { return parseNumber<double>(text); }

std::string KyraxNumberDoubleToStr(double value, int precision)
{
    std::ostringstream out;
    out.imbue(numberLocale());
    out.precision(precision);
    out << value;
    return out.str();
}

std::string StringTrim(const std::string& text)
{
    std::string cleaned = text;
    for (char& c : cleaned) {
        if (c == '\0')
            c = ' ';
    }
    std::size_t first = 0;
    while (first < cleaned.size() && isBlankOrTab(cleaned[first]))
        ++first;
    std::size_t last = cleaned.size();
    while (last > first && isBlankOrTab(cleaned[last - 1]))
        --last;
    return cleaned.substr(first, last - first);
}

// Pieces are never empty: a delimiter that would close an empty piece is kept
// as that piece's first character instead, so "a::b" splits into "a" and ":b".
std::vector<std::string> StringSplit(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == delimiter && !piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// Fixed-width device fields are padded with spaces or NULs; a TAB is content.
bool StringIsNullOrWhiteSpace(const std::string& text)
{
    for (char c : text) {
        if (c != ' ' && c != '\0')
            return false;
    }
    return true;
}

std::string StringToUpper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

} // namespace KyraxLibrary
