// kyrax networks: the networks of the settings files (or of the simulator),
// connected to show what their controllers say about themselves.
#include "Command.h"
#include "Concurrently.h"
#include "Failure.h"
#include "Interrupt.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Filled in by the command-line parser in networksCommand before listNetworks reads it; noConnect
// comes from --no-connect.
struct NetworksOptions {
    std::vector<std::string> networks;
    bool noConnect = false;
};

// Keeps the order of the speeds given, one name per speed; an empty list gives an empty list of
// names.
std::vector<std::string> speedNames(const std::vector<eNetSpeed>& speeds)
{
    std::vector<std::string> names;
    for (eNetSpeed speed : speeds)
        names.push_back(eNetSpeed_ToString(speed));
    return names;
}

// Connects the chosen networks unless --no-connect, then writes one row per network and one
// warning per failed connection; the exit status is 1 when any connection failed.
int listNetworks(Context& context, const NetworksOptions& options)
{
    NetworkSession& session = context.session();
    // No networks at all is the same mistake here as for every other command.
    const std::vector<KyraxNetwork*> chosen = session.select(options.networks);

    auto out = context.writer({{"index", true},
                               {"name"},
                               {"type"},
                               {"address"},
                               {"state"},
                               {"description"},
                               {"controller"},
                               {"max_modules", true},
                               {"speeds"},
                               {"problem"}});
    // Each controller comes up on its own thread; the rows follow in network
    // order.
    if (!options.noConnect)
        forEachConcurrently(chosen.size(), [&](std::size_t i) {
            // Once Ctrl-C is requested, controllers whose turn has not come are left alone, so
            // their rows can show "not connected" rather than waiting for every connection.
            if (!InterruptHandler::requested())
                session.connect(chosen[i]);
        });
    bool anyFailed = false;
    for (KyraxNetwork* network : chosen) {
        // A non-empty failure text means the connection was tried and failed; it goes both to
        // standard error here and into the row's problem column.
        if (!session.failure(network).empty()) {
            anyFailed = true;
            context.warn(networkLabel(network) + " at " + networkAddress(network) +
                         " did not connect: " + session.failure(network));
        }
        const bool connected = network->IsConnected();
        // A connection wins; otherwise a network that was tried shows "unreachable", and one never
        // tried (as with --no-connect) shows "not connected".
        const std::string state = connected ? "connected" : session.attempted(network) ? "unreachable" : "not connected";
        // The controller, module limit and speeds come from the controller itself, so they stay
        // empty unless the network is connected.
        out->add({std::int64_t{network->Configuration()->NetworkIndex},
                  network->NetworkName(),
                  eNetworkType_ToString(network->NetworkType()),
                  networkAddress(network),
                  state,
                  network->Description(),
                  connected ? Field(network->ControllerID()) : Field(),
                  connected ? Field(std::int64_t{network->MaximumAllowableNumberOfModules()}) : Field(),
                  connected ? Field(speedNames(network->AvailableSpeeds())) : Field(),
                  session.failure(network).empty() ? Field() : Field(session.failure(network))});
    }
    out->finish();
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition networksCommand()
{
    return {"networks", "List the networks and connect to their controllers", [](CLI::App& command) {
                // Held by a shared pointer because the parser writes into it now while the
                // returned action reads it later, after this setup lambda has returned.
                auto options = std::make_shared<NetworksOptions>();
                addNetworkOption(command, options->networks);
                command.add_flag("--no-connect", options->noConnect,
                                 "Only list what the settings say; do not connect");
                command.footer("A network that does not connect is reported on standard error and makes the "
                               "exit status 1; the list still shows it as unreachable.");
                return [options](Context& context) { return listNetworks(context, *options); };
            }};
}

} // namespace kyrax
