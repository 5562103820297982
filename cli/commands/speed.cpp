// kyrax speed: show the network speed and the speeds the controller and all
// its modules support, or switch to one of them.
#include "Command.h"
#include "Failure.h"
#include "ModuleWork.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// An empty speed means only show; otherwise it holds one of Low, High or UltraHigh as the SPEED
// check returns it.
struct SpeedOptions {
    std::vector<std::string> networks;
    std::string speed;
    DiscoveryOptions discovery;
};

int speed(Context& context, const SpeedOptions& options)
{
    bool anyFailed = false;
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;
    auto out = context.writer({{"network", true}, {"name"}, {"speed"}, {"available"}, {"modules", true}});
    for (KyraxNetwork* network : networks) {
        // Each network is switched separately.
        if (!options.speed.empty()) {
            try {
                // CLI11's IsMember transform with ignore_case replaces the typed text with the
                // listed spelling, so "high" arrives here as "High".
                network->setNetSpeed(eNetSpeed_FromString(options.speed));
            } catch (const std::exception& error) {
                context.warn(networkLabel(network) + ": speed " + options.speed + ": " + describeException(error));
                anyFailed = true;
            }
        }
        std::vector<std::string> available;
        // The available speeds are taken from the network, which the footer describes as those the
        // controller and every module support.
        for (eNetSpeed speed : network->AvailableSpeeds())
            available.push_back(eNetSpeed_ToString(speed));
        out->add({std::int64_t{network->Configuration()->NetworkIndex}, network->NetworkName(),
                  eNetSpeed_ToString(network->NetSpeed()), available, std::int64_t{network->ModuleCount()}});
    }
    out->finish();
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition speedCommand()
{
    return {"speed", "Show the network speed, or switch to another", [](CLI::App& command) {
                auto options = std::make_shared<SpeedOptions>();
                command.add_option("SPEED", options->speed, "Low, High or UltraHigh; without it, only show")
                    ->transform(CLI::IsMember({"Low", "High", "UltraHigh"}, CLI::ignore_case))
                    ->option_text("Low|High|UltraHigh");
                addNetworkOption(command, options->networks);
                addDiscoveryOptions(command, options->discovery);
                command.footer("The modules are found first: a speed is available only when the controller and "
                               "every module support it. Connecting resets every module to Low, so a speed set "
                               "here lasts for this run only; kyrax read --speed reads at a chosen speed.");
                return [options](Context& context) { return speed(context, *options); };
            }};
}

} // namespace kyrax
