// kyrax set: change one setting of one module, then show its settings as
// they now are.
#include "Command.h"
#include "Failure.h"
#include "ModuleSettings.h"
#include "ModuleWork.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// modules must hold exactly one module spec; key and value are passed to changeSetting as given.
struct SetOptions {
    std::vector<std::string> networks;
    std::vector<std::string> modules;
    std::string key;
    std::string value;
    DiscoveryOptions discovery;
};

int set(Context& context, const SetOptions& options)
{
    // This is checked before any network is contacted.
    if (options.modules.size() != 1)
        throw UsageError("set changes one module: give exactly one --module");
    // The module spec is checked against the number of networks chosen before readyNetworks
    // connects, so a bad spec fails without waiting for discovery.
    checkModuleSpecs(options.modules, context.session().select(options.networks).size());
    bool anyFailed = false;
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;
    // Only the first module that selectModules returns is changed.
    const ModuleRef ref = selectModules(networks, options.modules).front();
    try {
        changeSetting(ref.module, options.key, options.value);
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& error) {
        throw CommandFailure(moduleIdentity(ref.module) + ": " + options.key + " " + options.value + ": " +
                             describeException(error));
    }
    // The settings are read from the module again after the change, so the row shows what the
    // module now holds.
    auto out = context.writer({{"network", true}, {"address", true}, {"identity"}, {"kind"}, {"settings"}});
    out->add({std::int64_t{ref.network->Configuration()->NetworkIndex}, std::int64_t{ref.module->Address()},
              moduleIdentity(ref.module), eModuleType_ToString(ref.module->ModuleType()), readSettings(ref.module)});
    out->finish();
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition setCommand()
{
    return {"set", "Change one setting of a module", [](CLI::App& command) {
                auto options = std::make_shared<SetOptions>();
                command.add_option("KEY", options->key, "The setting, as kyrax scan names it")->required();
                command.add_option("VALUE", options->value, "Its new value")->required();
                addNetworkOption(command, options->networks);
                addModuleOption(command, options->modules, "--module",
                                "The module: its identity, or its list position (0-based) on the one network "
                                "chosen")
                    ->required();
                addDiscoveryOptions(command, options->discovery);
                command.footer("kyrax scan shows each module's settings. Connecting resets every module, so a "
                               "setting changed here lasts for this run only unless the module keeps it in its "
                               "configuration memory.");
                return [options](Context& context) { return set(context, *options); };
            }};
}

} // namespace kyrax
