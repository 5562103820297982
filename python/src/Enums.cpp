/*
 * Parses a network speed's text by matching it against the library's text for each of the three
 * speeds, and raises ValueError for anything else.
 */
#include "Enums.h"

#include <stdexcept>

namespace kyraxpy {

KyraxLibrary::eNetSpeed speedFromText(const std::string& text)
{
    using KyraxLibrary::eNetSpeed;
    for (eNetSpeed speed : {eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh})
        if (KyraxLibrary::eNetSpeed_ToString(speed) == text)
            return speed;
    throw std::invalid_argument("Unknown network speed \"" + text + "\": use \"Low\", \"High\" or \"UltraHigh\"");
}

} // namespace kyraxpy
