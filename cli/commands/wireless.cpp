// kyrax wireless: the six pairing slots of a wireless connection module, with
// the hand tool in each: its type, name, identity, connection and battery.
#include "Command.h"
#include "Failure.h"
#include "ModuleWork.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Filled by CLI11 while parsing; the action closure made in wirelessCommand holds it through a
// shared pointer, so it outlives the declare call.
struct WirelessOptions {
    std::vector<std::string> networks;
    std::vector<std::string> modules;
    DiscoveryOptions discovery;
};

int wireless(Context& context, const WirelessOptions& options)
{
    // Checked before any network is made ready, so a wrong count fails as a usage error without
    // connecting anything.
    if (options.modules.size() != 1)
        throw UsageError("wireless lists one wireless connection module: give exactly one --module");
    // The module spec is checked against the number of networks the --network selection names,
    // still before any of them is made ready.
    checkModuleSpecs(options.modules, context.session().select(options.networks).size());
    bool anyFailed = false;
    // anyFailed may already be set here by networks that could not be made ready; with none ready
    // there are no rows and the exit is ExitFailure.
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;
    // With exactly one spec given, the first reference is the chosen module.
    const ModuleRef ref = selectModules(networks, options.modules).front();
    // dynamic_cast gives null for every other module kind, which is reported as a usage error
    // naming that kind.
    auto* module = dynamic_cast<KyraxModuleWCM*>(ref.module);
    if (module == nullptr)
        throw UsageError(moduleIdentity(ref.module) + " is a " + eModuleType_ToString(ref.module->ModuleType()) +
                         " module, not a wireless connection module (WCM); kyrax scan shows each module's kind");

    // Nine columns, in the same order as the nine values each row adds below.
    auto out = context.writer({{"network", true},
                               {"module"},
                               {"slot", true},
                               {"type"},
                               {"name"},
                               {"identity"},
                               {"connection"},
                               {"battery", true},
                               {"channels", true}});
    WCM_Devices* devices = module->Devices();
    // One row per slot the module reports, whatever its state; the slot index is printed 0-based.
    for (int slot = 0; slot < devices->DeviceCount(); ++slot) {
        WCM_Device* device = devices->GetDevice(slot);
        const eWCM_DeviceStatus connection = device->ConnectionStatus();
        const int battery = device->BatteryStatus();
        // A tool that connected since the module was found has its fields
        // read now.
        if (connection == eWCM_DeviceStatus::Connected && !device->FieldsValid())
            device->GetChannelData(0);
        // A slot in the Error state makes the exit status ExitFailure, but the remaining slots are
        // still listed.
        anyFailed = anyFailed || connection == eWCM_DeviceStatus::Error;
        out->add({std::int64_t{ref.network->Configuration()->NetworkIndex}, moduleIdentity(module),
                  std::int64_t{slot}, eWCM_DeviceType_ToString(device->DeviceType()), device->DeviceName(),
                  device->KyraxIdentity(), eWCM_DeviceStatus_ToString(connection), std::int64_t{battery},
                  std::int64_t{device->NumChannels()}});
    }
    // Called once, after every slot has been added.
    out->finish();
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

// The declare function registers the options and returns the action that runs after parsing,
// capturing the same options object.
CommandDefinition wirelessCommand()
{
    return {"wireless", "List the hand tools paired with a wireless connection module", [](CLI::App& command) {
                auto options = std::make_shared<WirelessOptions>();
                addNetworkOption(command, options->networks);
                // required() makes CLI11 reject the command before wireless runs, so the check at
                // the top of wireless only sees one or more specs.
                addModuleOption(command, options->modules, "--module",
                                "The wireless connection module: its identity, or its list position (0-based) on "
                                "the one network chosen")
                    ->required();
                addDiscoveryOptions(command, options->discovery);
                command.footer("One row per pairing slot (0 to 5). kyrax read and kyrax scan show each connected "
                               "tool's channels as rows labelled <module>/<slot>/<channel>.");
                return [options](Context& context) { return wireless(context, *options); };
            }};
}

} // namespace kyrax
