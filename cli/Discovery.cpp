/*
 * Implements the three ways of finding modules. Ping and hotswap are single library calls, and
 * hotswap's count is the change in ModuleCount. Notify repeats a one-module notify until none
 * arrives within the quiet time. addDiscoveryOptions turns --method text into the enum, ignoring
 * case, by rewriting the text to the enum's number. discoverModules wraps every method in a
 * progress line that is ended even when the library throws.
 */
#include "Discovery.h"

#include "Interrupt.h"
#include "NetworkSession.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <algorithm>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Each round starts a notify and checks it at least every 20 ms, and each module found restarts
// the quiet window. With 10 s quiet time and a module found at 4 s, the wait runs until 14 s
// unless another module arrives. Returns the modules added.
int notifyUntilQuiet(KyraxNetwork* network, double quietSeconds, Progress& progress)
{
    using Clock = std::chrono::steady_clock;
    const auto quiet = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(quietSeconds));
    const int before = network->ModuleCount();
    auto quietUntil = Clock::now() + quiet;

    // Ctrl-C is checked before each round. Inside a round, waitUntil returning false ends the wait
    // early.
    while (!InterruptHandler::requested()) {
        const int count = network->ModuleCount();
        network->BeginNotifying();
        // The notify thread adds at most one module and then ends.
        while (network->Notifying() && Clock::now() < quietUntil) {
            // The step is capped at quietUntil, so the last wait does not run past the quiet time.
            const auto step = std::min(quietUntil, Clock::now() + std::chrono::milliseconds(20));
            if (!InterruptHandler::waitUntil(step))
                break;
            const double left = std::chrono::duration<double>(quietUntil - Clock::now()).count();
            // Adding 0.999 rounds up, so 2.1 s left shows "3 s".
            progress.detail(std::to_string(network->ModuleCount() - before) + " found, waiting " +
                            std::to_string(static_cast<int>(left + 0.999)) + " s for the next");
        }
        // A notify still running means the quiet time ran out or Ctrl-C ended the wait. It is
        // cancelled so the network is left idle.
        if (network->Notifying()) {
            network->CancelNotifying();
            break;
        }
        // A notify that ended without a module met a failure it reported.
        if (network->ModuleCount() == count)
            break;
        // Only reached after a module was added. The full quiet time starts again from now.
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
    // Only reached for a value outside the three enumerators.
    return {};
}

void addDiscoveryOptions(CLI::App& command, DiscoveryOptions& options)
{
    command
        .add_option("--method", options.method,
                    "How modules are found: ping (every slot, unattended), notify (modules announce themselves "
                    "when their button is pressed) or hotswap (modules that kept an address); default ping")
        ->transform(CLI::Validator(
            [](std::string& input) {
                // The lowercased text is compared with each method name. On a match the text is
                // replaced by the enum's integer, which CLI11 then stores in the enum, and an
                // empty string means accepted. Anything else returns the error message.
                for (DiscoveryMethod method : {DiscoveryMethod::Ping, DiscoveryMethod::Notify, DiscoveryMethod::Hotswap})
                    if (CLI::detail::to_lower(input) == discoveryMethodName(method)) {
                        input = std::to_string(static_cast<int>(method));
                        return std::string();
                    }
                return "'" + input + "' is not a way to find modules; the methods are ping, notify and hotswap";
            },
            "ping|notify|hotswap"))
        ->option_text("ping|notify|hotswap");
    command
        .add_option("--notify-wait", options.notifyWaitSeconds,
                    "With notify: stop once no module has announced itself for this many seconds; default 10")
        ->check(finiteRange(0.1, 3600.0))
        ->option_text("SECONDS");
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
