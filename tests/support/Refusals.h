// What an operation throws, as a value a test can compare: the message of a
// refusal, the code of a module or controller error.
#pragma once

#include "KyraxErrors.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace KyraxTest {

// The message of the std::runtime_error `operation` throws, or
// "nothing thrown".
inline std::string refusalOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "nothing thrown";
}

// The code of the KyraxException `operation` throws, or 0.
inline int errorCodeOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const KyraxLibrary::KyraxException& e) {
        return e.ErrorCode;
    }
    return 0;
}

} // namespace KyraxTest
