// The laser whose head the host talks to directly, through the module's pipe
// (KyraxLaserHead.h): the head's model, serial and firmware numbers, its
// level cut time and its filter. The library keeps none of them: every call
// asks the head, trying up to three times, since the head drops or garbles an
// answer now and then.
#pragma once

#include "KyraxModuleLT.h"

#include <chrono>
#include <vector>

namespace KyraxLibrary {

class KyraxModuleLTH : public KyraxModuleLT {
public:
    KyraxModuleLTH(NetworkConfiguration* network, int address);

    // Throw std::runtime_error "Communications Error." after three failed
    // attempts.
    std::string ModelNumber();
    std::string SerialNumber();
    // "C:%X.%X H:%X.%X": the controller and head firmware versions.
    std::string FirmwareNumber();

    // Throws std::runtime_error "Error reading level cut time." after three
    // failed attempts.
    unsigned short LevelCutTime();
    unsigned short LevelCutTimeMax() const { return 10000; }
    // Throws std::runtime_error "Level cut time too large." above
    // LevelCutTimeMax() before sending anything, and "Error setting level cut
    // time." after three failed attempts.
    void setLevelCutTime(unsigned short time);

    // Throws std::runtime_error "Error reading filter." / "Error setting
    // filter." after three failed attempts.
    eFilter Filter();
    void setFilter(eFilter filter);

    // How long the head is given to answer a query (150 ms) and a setting
    // (1500 ms). Shorter waits are for a head that answers at once, such as a
    // simulated one.
    void setHeadWaits(std::chrono::milliseconds query, std::chrono::milliseconds setting);

private:
    // The head's answer to a query of `parameter`, checksum verified; throws
    // `failure` after three failed attempts.
    std::vector<unsigned char> query(unsigned char parameter, int answerLength, const char* failure);
    // Sends a setting frame (checksum filled in here); throws `failure` after
    // three failed attempts.
    void set(std::vector<unsigned char> frame, const char* failure);
    std::string text(unsigned char parameter);

    std::chrono::milliseconds queryWait{150};
    std::chrono::milliseconds settingWait{1500};
};

} // namespace KyraxLibrary
