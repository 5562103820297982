// The library's enumerations travel as their text forms ("High", "DP", ...),
// which is what users see in the tools and settings files.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>
#include <vector>

namespace kyraxpy {

// Throws std::invalid_argument (ValueError) naming the accepted texts.
KyraxLibrary::eNetSpeed speedFromText(const std::string& text);

template <typename Enum, typename ToText>
std::vector<std::string> textsOf(const std::vector<Enum>& values, ToText toText)
{
    std::vector<std::string> texts;
    for (Enum value : values)
        texts.push_back(toText(value));
    return texts;
}

} // namespace kyraxpy
