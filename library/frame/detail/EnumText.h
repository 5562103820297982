// Text forms of enumerations: each enumeration has one table of {value, text}
// pairs, and both conversion directions read that same table.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace KyraxLibrary {

template <typename E>
struct EnumText {
    E value;
    const char* text;
};

// A value that is not a member has no text; this never fails.
template <typename E, std::size_t N>
std::string enumToText(const EnumText<E> (&table)[N], E value)
{
    for (const auto& entry : table) {
        if (entry.value == value)
            return entry.text;
    }
    return {};
}

// Exact, case-sensitive match on the whole text; first match in table order wins.
template <typename E, std::size_t N>
E enumFromText(const EnumText<E> (&table)[N], const std::string& text)
{
    for (const auto& entry : table) {
        if (text == entry.text)
            return entry.value;
    }
    throw std::runtime_error("StringToEnum Conversion Error");
}

} // namespace KyraxLibrary
