#include "Discovery.h"

#include "Interrupt.h"
#include "NetworkSession.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <algorithm>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

int notifyUntilQuiet(KyraxNetwork* network, double quietSeconds, Progress& progress)
{
    using Clock = std::chrono::steady_clock;
    const auto quiet = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(quietSeconds));
    const int before = network->ModuleCount();
    auto quietUntil = Clock::now() + quiet;

    while (!InterruptHandler::requested()) {
        const int count = network->ModuleCount();
        network->BeginNotifying();
        // The notify thread adds at most one module and then ends.
        while (network->Notifying() && Clock::now() < quietUntil) {
            const auto step = std::min(quietUntil, Clock::now() + std::chrono::milliseconds(20));
            if (!InterruptHandler::waitUntil(step))
                break;
            const double left = std::chrono::duration<double>(quietUntil - Clock::now()).count();
            progress.detail(std::to_string(network->ModuleCount() - before) + " found, waiting " +
                            std::to_string(static_cast<int>(left + 0.999)) + " s for the next");
        }
        if (network->Notifying()) {
            network->CancelNotifying();
            break;
        }
        // A notify that ended without a module met a failure it reported.
        if (network->ModuleCount() == count)
            break;
        quietUntil = Clock::now() + quiet;
    }
    return network->ModuleCount() - before;
}

} // namespace

std::string discoveryMethodName(DiscoveryMethod method)
{
    switch (method) {
    case DiscoveryMethod::Ping:
        return "ping";
    case DiscoveryMethod::Notify:
        return "notify";
    case DiscoveryMethod::Hotswap:
        return "hotswap";
    }
    return {};
}

DiscoveryOptions DiscoveryChoice::resolve(bool simulated) const
{
    DiscoveryOptions options;
    if (method == "notify")
        options.method = DiscoveryMethod::Notify;
    else if (method == "hotswap")
        options.method = DiscoveryMethod::Hotswap;
    else if (method == "ping")
        options.method = DiscoveryMethod::Ping;
    else
        options.method = simulated ? DiscoveryMethod::Notify : DiscoveryMethod::Ping;
    options.notifyWaitSeconds = notifyWaitSeconds > 0 ? notifyWaitSeconds : (simulated ? 1.0 : 10.0);
    return options;
}

void addDiscoveryOptions(CLI::App& command, DiscoveryChoice& choice)
{
    command
        .add_option("--method", choice.method,
                    "How modules are found: ping (every slot, unattended, about 3 s per empty slot), notify "
                    "(modules announce themselves when their button is pressed) or hotswap (modules that "
                    "kept an address). Default: ping; notify with --simulate")
        ->transform(CLI::IsMember({"ping", "notify", "hotswap"}, CLI::ignore_case));
    command
        .add_option("--notify-wait", choice.notifyWaitSeconds,
                    "With notify: stop once no module has announced itself for this many seconds. "
                    "Default: 10; 1 with --simulate")
        ->check(CLI::Range(0.1, 3600.0));
}

int discoverModules(KyraxNetwork* network, const DiscoveryOptions& options, Progress& progress)
{
    progress.begin("finding modules on " + networkLabel(network) + " by " + discoveryMethodName(options.method));
    int added = 0;
    try {
        switch (options.method) {
        case DiscoveryMethod::Ping:
            added = network->Ping();
            break;
        case DiscoveryMethod::Hotswap: {
            const int before = network->ModuleCount();
            network->FindHotswapped();
            added = network->ModuleCount() - before;
            break;
        }
        case DiscoveryMethod::Notify:
            added = notifyUntilQuiet(network, options.notifyWaitSeconds, progress);
            break;
        }
    } catch (...) {
        progress.end();
        throw;
    }
    progress.end();
    return added;
}

} // namespace kyrax
