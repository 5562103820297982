// The abilities a network gives a module when it adds it: which acquisition
// modes it takes part in and which speeds, resolutions and averagings it
// accepts. The network's rules fill one; the module keeps it.
#pragma once

#include "KyraxEnumerations.h"

#include <vector>

namespace KyraxLibrary {

struct ModuleCapabilities {
    bool hotSwapCapable = false;
    bool readburstCapable = false;
    bool bufferedCapable = false;
    bool dynamicCapable = false;
    bool dynamic2Capable = false;
    bool dynamicMasterCapable = false;
    bool bufferedMasterCapable = false;
    bool getStatusCapable = false;
    std::vector<eNetSpeed> speeds;
    std::vector<eResolution> resolutions;
    std::vector<eAveraging> averaging;
};

} // namespace KyraxLibrary
