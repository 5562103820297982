// A module's status word and error code: the error code follows every single
// reading; both are refreshed from the module by UpdateStatus().
#pragma once

#include "KyraxErrorCodes.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace KyraxLibrary {

class KyraxModule;

class KyraxModuleStatus {
public:
    explicit KyraxModuleStatus(KyraxModule* module);

    std::int32_t Status() const { return status; }
    eKyraxErrors ErrorCode() const { return errorCode; }
    std::string ErrorString() const;

    // Asks the module for its status word and error code. Throws
    // std::runtime_error when the module cannot report its status or the
    // exchange fails; both values are then kept.
    void UpdateStatus();

    // Set by the module: the error code of each single reading, and the
    // status word a module kind starts from.
    void setErrorCode(eKyraxErrors code) { errorCode = code; }
    void setStatus(std::int32_t word) { status = word; }

private:
    KyraxModule* module;
    // Written by the readings of any thread that reads the module.
    std::atomic<std::int32_t> status{0};
    std::atomic<eKyraxErrors> errorCode{eKyraxErrors(0)};
};

} // namespace KyraxLibrary
