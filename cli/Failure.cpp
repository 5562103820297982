/*
 * Builds the one-line texts for library error codes: the enum name when eKyraxErrors_ToString
 * gives one, the code in decimal and hex, then the library's description.
 */
#include "Failure.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <cstdio>

namespace kyrax {

std::string describeErrorCode(int code)
{
    using namespace KyraxLibrary;
    const std::string name = eKyraxErrors_ToString(static_cast<eKyraxErrors>(code));
    char numbers[48];
    // The cast to unsigned shows a negative code in two's-complement hex, for example -1 as
    // 0xFFFFFFFF; 48 characters hold both numbers.
    std::snprintf(numbers, sizeof numbers, "%d, 0x%X", code, static_cast<unsigned>(code));
    std::string text = name.empty() ? std::string("error ") + numbers : name + " (" + numbers + ")";
    return text + ": " + GetErrorDescriptionInternal(code);
}

std::string describeException(const std::exception& error)
{
    // Only a KyraxException carries a code; any other exception falls back to its message.
    if (const auto* device = dynamic_cast<const KyraxLibrary::KyraxException*>(&error))
        return describeErrorCode(device->ErrorCode);
    return error.what();
}

} // namespace kyrax
