// The dynamic collection of one network: its settings, their validation, the
// preparation of the modules, start and stop. One per network, owned by it.
#pragma once

#include "KyraxEnumerations.h"

namespace KyraxLibrary {

class KyraxNetwork;

class KyraxDynamic {
public:
    explicit KyraxDynamic(KyraxNetwork* network);
    ~KyraxDynamic();
    KyraxDynamic(const KyraxDynamic&) = delete;
    KyraxDynamic& operator=(const KyraxDynamic&) = delete;

private:
    KyraxNetwork* network;
};

} // namespace KyraxLibrary
