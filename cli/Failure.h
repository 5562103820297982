// How a command ends when it cannot do what was asked, and the one-line texts
// the tool prints for library errors.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace kyrax {

// Exit statuses of the tool.
enum ExitStatus : int {
    ExitSuccess = 0,
    ExitFailure = 1,      // the operation failed: device, network or library error
    ExitUsage = 2,        // bad option or argument, unknown network or module
    ExitInterrupted = 130 // stopped by Ctrl-C (128 + SIGINT)
};

// The command line asked for something that does not exist or makes no sense.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation failed; the message is the whole line to print.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Timeout (255, 0xFF): <description>" for any library error code; a code
// without a name shows only its numbers.
std::string describeErrorCode(int code);

// One line for an exception that came out of the library: a KyraxException
// carries its code, anything else its message.
std::string describeException(const std::exception& error);

} // namespace kyrax
