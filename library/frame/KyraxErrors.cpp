#include "KyraxErrors.h"
#include "KyraxProblemReport.h"

#include "KyraxUtilities.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <mutex>
#include <utility>

namespace KyraxLibrary {

KyraxException::KyraxException(int code, std::string message)
    : std::runtime_error(message), ErrorCode(code), ErrorMessage(std::move(message))
{
}

// Defined here so that the type information of the exception lives in the
// library and a catch in the caller matches what the library throws.
KyraxException::~KyraxException() = default;

namespace {
// Raw readings that a module sends instead of a value when out of range.
constexpr int kUnderRangeReading = 0x8000;
constexpr int kOverRangeReading = 0xFFFF;
} // namespace

void setError(eKyraxErrors& error, int first, int second, eKyraxErrors commandError,
              eKyraxErrors replyError)
{
    if (commandError != eKyraxErrors::NoError) {
        error = commandError;
        return;
    }
    if (replyError != eKyraxErrors::NoError)
        error = replyError;

    // Only "no error" and a range condition can still be refined by the readings.
    const eKyraxErrors current = error;
    if (current != eKyraxErrors::NoError && current != eKyraxErrors::UnderRange &&
        current != eKyraxErrors::OverRange)
        return;

    const bool underRange = first == kUnderRangeReading || second == kUnderRangeReading;
    const bool overRange = first == kOverRangeReading || second == kOverRangeReading;
    if (underRange) {
        if (current == eKyraxErrors::OverRange || overRange)
            error = eKyraxErrors::OverAndUnderRange;
        else
            error = eKyraxErrors::UnderRange;
    } else if (overRange) {
        error = current == eKyraxErrors::UnderRange ? eKyraxErrors::OverAndUnderRange
                                                    : eKyraxErrors::OverRange;
    }
}

std::map<std::int32_t, std::string> kyraxErrorDictionary;

namespace {
// Serialises filling the dictionary. Once it holds entries, `dictionaryFilled`
// lets lookups read it without the lock: nothing writes to it any more.
std::mutex dictionaryMutex;
std::atomic<bool> dictionaryFilled{false};

// One entry a line: decimal code, TAB, description. Lines without a code
// before the first TAB are not entries.
void readDictionaryFile(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        try {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || tab == 0)
                continue;
            const std::int32_t code = KyraxNumberStrToInt(line.substr(0, tab));
            std::string description = line.substr(tab + 1);
            if (!description.empty() && description.back() == '\r')
                description.pop_back();
            kyraxErrorDictionary[code] = std::move(description);
        } catch (const std::exception&) {
            ReportProblem(nullptr, "Unable to read the error dictionary :" + path);
        }
    }
}

void markFilledState()
{
    dictionaryFilled.store(!kyraxErrorDictionary.empty(), std::memory_order_release);
}

std::string describe(int code)
{
    const auto entry = kyraxErrorDictionary.find(code);
    if (entry == kyraxErrorDictionary.end())
        return "Unknown Error";
    return entry->second;
}
} // namespace

std::string errorDictionaryPath()
{
    // An empty value is treated as unset: it cannot name a file.
    const char* overridePath = std::getenv("KYRAX_ERROR_DICTIONARY");
    if (overridePath != nullptr && *overridePath != '\0')
        return overridePath;
    return KYRAX_DEFAULT_ERROR_DICTIONARY;
}

void loadErrorDictionary()
{
    std::lock_guard<std::mutex> lock(dictionaryMutex);
    readDictionaryFile(errorDictionaryPath());
    markFilledState();
}

void clearErrorDictionary()
{
    std::lock_guard<std::mutex> lock(dictionaryMutex);
    kyraxErrorDictionary.clear();
    markFilledState();
}

std::string GetErrorDescriptionInternal(int code)
{
    // The emptiness test also catches a dictionary that a caller emptied
    // directly; that is only valid while no other thread looks up.
    if (dictionaryFilled.load(std::memory_order_acquire) && !kyraxErrorDictionary.empty())
        return describe(code);

    // A missing file leaves the dictionary empty, so every lookup tries again
    // until the file can be read.
    std::lock_guard<std::mutex> lock(dictionaryMutex);
    if (kyraxErrorDictionary.empty())
        readDictionaryFile(errorDictionaryPath());
    markFilledState();
    return describe(code);
}

} // namespace KyraxLibrary
