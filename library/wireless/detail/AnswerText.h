// Reading a hand tool's answer text: prefix tests and the small pieces the
// typed settings take out of it.
#pragma once

#include "KyraxUtilities.h"

#include <stdexcept>
#include <string>

namespace KyraxLibrary::detail {

inline bool begins(const std::string& answer, const std::string& prefix)
{
    return answer.size() >= prefix.size() && answer.compare(0, prefix.size(), prefix) == 0;
}

inline bool contains(const std::string& answer, const std::string& part)
{
    return answer.find(part) != std::string::npos;
}

// The one character at `position` as a number; an answer that ends right
// there gives an empty text (which the number parser refuses), a shorter one
// throws std::out_of_range.
inline int characterAsInt(const std::string& answer, std::size_t position)
{
    if (answer.size() < position)
        throw std::out_of_range("The tool's answer \"" + answer + "\" is too short to hold a value at position " +
                                std::to_string(position));
    return KyraxNumberStrToInt(answer.substr(position, 1));
}

// The piece after the first colon.
inline std::string afterColon(const std::string& answer) { return StringSplit(answer, ':').at(1); }

} // namespace KyraxLibrary::detail
