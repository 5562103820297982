// kyrax load: put back the modules of a saved network document, with their
// names and settings, and show them.
#include "Command.h"
#include "Failure.h"
#include "ModuleSettings.h"
#include "ModuleWork.h"
#include "NetworkDocuments.h"
#include "NetworkSession.h"
#include "OptionChecks.h"
#include "SettingsFileCheck.h"

#include <CLI/CLI.hpp>

#include <utility>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

struct LoadOptions {
    std::string file;
    std::vector<std::string> networks;
};

int load(Context& context, const LoadOptions& options)
{
    NetworkSession& session = context.session();
    const std::vector<KyraxNetwork*> chosen = session.select(options.networks);
    // With more than one network, networkDocumentPath puts each network's index into the file
    // name.
    const bool several = chosen.size() > 1;
    // Every document is checked before any network is touched.
    std::vector<std::pair<KyraxNetwork*, std::string>> loads;
    for (KyraxNetwork* network : chosen) {
        // Each network gets its own path, and checkXmlFile must accept it before the path is added
        // to loads.
        const std::string path = networkDocumentPath(options.file, network, several);
        checkXmlFile(path, "the network document");
        loads.emplace_back(network, path);
    }

    bool anyFailed = false;
    auto out = context.writer(
        {{"network", true}, {"address", true}, {"identity"}, {"name"}, {"kind"}, {"speed"}, {"settings"}});
    for (const auto& [network, path] : loads) {
        // A network that cannot connect is warned about and skipped; the remaining networks are
        // still loaded.
        if (!session.connect(network)) {
            context.warn(session.failure(network));
            anyFailed = true;
            continue;
        }
        try {
            // Load replaces the network's modules from the document, as the command footer
            // describes.
            network->Load(path);
        } catch (const std::exception& error) {
            // The modules added before the failure stay and are shown.
            context.warn(networkLabel(network) + ": loading " + path + ": " + describeException(error));
            anyFailed = true;
        }
        // The rows list whatever modules the network has after Load, so a partial load is shown
        // too.
        for (int i = 0; i < network->ModuleCount(); ++i) {
            KyraxModule* module = network->GetModule(unsigned(i));
            // The speed column comes from the network, so every row of one network shows the same
            // speed.
            out->add({std::int64_t{network->Configuration()->NetworkIndex}, std::int64_t{module->Address()},
                      moduleIdentity(module), module->ModuleName(), eModuleType_ToString(module->ModuleType()),
                      eNetSpeed_ToString(network->NetSpeed()), readSettings(module)});
        }
    }
    out->finish();
    // ExitFailure if any network failed to connect or load, even when others succeeded.
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition loadCommand()
{
    return {"load", "Put back the modules of a saved network document, with their names and settings",
            [](CLI::App& command) {
                auto options = std::make_shared<LoadOptions>();
                // required() means FILE is always set before networkDocumentPath derives the
                // per-network paths from it.
                command.add_option("FILE", options->file, "The document kyrax save wrote")->required();
                addNetworkOption(command, options->networks);
                command.footer("The network's modules are replaced by those of the document: each is added by "
                               "its identity (it must answer on the bus), named and given its saved settings, "
                               "and the network goes back to its saved speed. With several networks each reads "
                               "FILE with the network's index before the extension, as kyrax save writes them. "
                               "Connecting resets every module, so what is loaded lasts for this run only "
                               "unless the modules keep it in their configuration memory.");
                return [options](Context& context) { return load(context, *options); };
            }};
}

} // namespace kyrax
