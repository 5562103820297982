// Setting up a dynamic collection on a network as the commands that stream
// (dynamic, publish) ask for it: the rates, the speed each takes, the leading
// modules that can take part, and what to do when the library refuses.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>

namespace kyrax {

struct RateFacts {
    const char* text;
    KyraxLibrary::eDynamicRate rate;
    int moduleLimit;
    int intervalUs; // 0: set by the modules and the speed
};

// 4K, 2K, 1K or custom; throws UsageError for any other text.
const RateFacts& rateFacts(const std::string& text);
bool isCustom(const RateFacts& rate);
bool canStream(KyraxLibrary::KyraxNetwork* network, const RateFacts& rate);

struct DynamicSettings {
    int modules = 0;   // 0: the leading capable modules, as many as the rate takes
    int interval = 0;  // microseconds; 0: the rate's own
    int samples = 0;   // 0: until stopped
    std::string speed; // empty: High, or the fastest available for custom
};

// Sets the network's speed and dynamic settings and prepares the modules.
// Throws CommandFailure with the library's text and a hint.
void prepareDynamic(KyraxLibrary::KyraxNetwork* network, const DynamicSettings& settings, const RateFacts& rate);

} // namespace kyrax
