// kyrax save: find each network's modules and write the network, its modules
// and their settings to an XML document.
#include "Command.h"
#include "Failure.h"
#include "ModuleWork.h"
#include "NetworkDocuments.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// file is the base path for the documents written; networks selects which networks to save.
struct SaveOptions {
    std::string file;
    std::vector<std::string> networks;
    DiscoveryOptions discovery;
};

// Brings up the chosen networks and saves each one to its own document path, writing one row per
// saved network. A network whose save throws gets a warning and no row, the other networks are
// still saved, and the result is ExitFailure.
int save(Context& context, const SaveOptions& options)
{
    // Decided by the networks asked for, not by those that come up, so that
    // the files are named alike in every run.
    const bool several = context.session().select(options.networks).size() > 1;
    bool anyFailed = false;
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;
    auto out = context.writer({{"network", true}, {"name"}, {"modules", true}, {"speed"}, {"file"}});
    for (KyraxNetwork* network : networks) {
        // With several networks, networkDocumentPath puts the network's index into the name,
        // following the rule given in the footer.
        const std::string path = networkDocumentPath(options.file, network, several);
        try {
            network->Save(path);
        } catch (const std::exception& error) {
            context.warn(networkLabel(network) + ": cannot save to " + path + ": " + describeException(error) +
                         "; check that its directory exists and can be written");
            anyFailed = true;
            continue;
        }
        out->add({std::int64_t{network->Configuration()->NetworkIndex}, network->NetworkName(),
                  std::int64_t{network->ModuleCount()}, eNetSpeed_ToString(network->NetSpeed()), path});
    }
    out->finish();
    // anyFailed also covers networks that readyNetworks could not bring up.
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition saveCommand()
{
    return {"save", "Save each network's modules and their settings to an XML document", [](CLI::App& command) {
                auto options = std::make_shared<SaveOptions>();
                command.add_option("FILE", options->file, "The document to write")->required();
                addNetworkOption(command, options->networks);
                addDiscoveryOptions(command, options->discovery);
                command.footer("A document holds one network. With several networks each is written to FILE "
                               "with the network's index before the extension (net.xml: net.0.xml, net.1.xml, "
                               "...); kyrax load reads them back by the same rule. An existing file is "
                               "replaced.");
                // The shared_ptr keeps the parsed options alive until the command runs.
                return [options](Context& context) { return save(context, *options); };
            }};
}

} // namespace kyrax
