// The exception that carries a device-reported code out of the library, the
// folding of range conditions into one code, and the error dictionary that
// turns codes into text.
#pragma once

#include "KyraxErrorCodes.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace KyraxLibrary {

// Thrown by operations without a status result when a module or controller
// reported a condition; ErrorCode holds the eKyraxErrors value.
class KyraxException : public std::runtime_error {
public:
    KyraxException(int code, std::string message);
    ~KyraxException() override;

    std::int32_t ErrorCode;
    std::string ErrorMessage;
};

// Folds a command result and a pair of raw 16-bit readings into `error`:
// a command or reply error wins; otherwise 0x8000 marks under-range and
// 0xFFFF over-range, and both at once give OverAndUnderRange.
void setError(eKyraxErrors& error, int first, int second, eKyraxErrors commandError,
              eKyraxErrors replyError);

// Code -> description, filled from the dictionary file on first lookup.
// The first lookups may come from several threads at once; once filled, the
// map must not be changed while other threads look up descriptions.
extern std::map<std::int32_t, std::string> kyraxErrorDictionary;

// The dictionary file the library reads: $KYRAX_ERROR_DICTIONARY when set,
// else the installed English dictionary.
std::string errorDictionaryPath();

// Reads the dictionary file into kyraxErrorDictionary; later lines replace
// earlier ones with the same code. A line whose code cannot be read is
// reported on standard error and skipped.
void loadErrorDictionary();

// Empties the dictionary so that the next lookup reads the file again (after
// the file or KYRAX_ERROR_DICTIONARY changed).
void clearErrorDictionary();

// The description of `code`, or "Unknown Error" when there is none.
std::string GetErrorDescriptionInternal(int code);

} // namespace KyraxLibrary
