// Numbers in device texts, settings files and XML documents are always written
// with '.' as the decimal point, whatever the process locale; these helpers
// parse and print them that way and clean up texts read from devices.
#pragma once

#include <locale>
#include <string>
#include <vector>

namespace KyraxLibrary {

// '.' as decimal point, ' ' as thousands separator, no grouping.
class kyraxNumberFormat : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return '.'; }
    char do_thousands_sep() const override { return ' '; }
};

// Keep only '0'-'9', '-' and '.', then read a number from what is left.
// Throws std::runtime_error("Unable to parse number.") when nothing can be read.
int KyraxNumberStrToInt(const std::string& text);
double KyraxNumberStrToDouble(const std::string& text);
std::string KyraxNumberDoubleToStr(double value, int precision);

std::string StringTrim(const std::string& text);
std::vector<std::string> StringSplit(const std::string& text, char delimiter);
bool StringIsNullOrWhiteSpace(const std::string& text);
std::string StringToUpper(const std::string& text);

} // namespace KyraxLibrary
