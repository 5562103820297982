// kyrax scan: connect, find the modules and describe each one.
#include "Command.h"
#include "Failure.h"
#include "HandTools.h"
#include "ModuleSettings.h"
#include "ModuleWork.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// networks selects which networks to scan; discovery carries the options for finding their
// modules.
struct ScanOptions {
    std::vector<std::string> networks;
    DiscoveryOptions discovery;
};

// One row per channel of each connected hand tool, below its wireless
// connection module: the tool's type, name and identity, and what the module
// keeps of the channel.
void addToolChannelRows(RecordWriter& out, KyraxNetwork* network, int index, KyraxModuleWCM* module)
{
    // Only the tools that connectedTools returns for this module get rows.
    for (WCM_Device* tool : connectedTools(module)) {
        // k stays below both the tool's reported channel count and WCM_Device::MaxChannels, so at
        // most MaxChannels channels are read per tool. The channel label passed to
        // toolChannelLabel is numbered from 1.
        for (int k = 0; k < tool->NumChannels() && k < WCM_Device::MaxChannels; ++k) {
            const KyraxChannelData channel = tool->GetChannelData(k);
            // The row fills the same thirteen columns as a module row. Columns that do not apply
            // to a tool channel are left empty, the units are the module's, and the tool's
            // identity, battery status, trimmed text and value go into the settings column as
            // named values.
            out.add({std::int64_t{network->Configuration()->NetworkIndex},
                     std::int64_t{index},
                     std::int64_t{module->Address()},
                     toolChannelLabel(module, tool->Slot(), k + 1),
                     eWCM_DeviceType_ToString(tool->DeviceType()),
                     tool->DeviceName(),
                     Field{},
                     Field{},
                     module->UnitsOfMeasure(),
                     Field{},
                     std::vector<std::string>{},
                     std::vector<std::string>{},
                     NamedValues{{"tool", tool->KyraxIdentity()},
                                 {"battery", std::to_string(tool->BatteryStatus())},
                                 {"text", StringTrim(channel.Text)},
                                 {"value", KyraxNumberDoubleToStr(channel.Value, 6)}}});
        }
    }
}

// Brings up the chosen networks and writes one row per module with its kind, version, stroke,
// units, capabilities, speeds and settings. Each wireless connection module is followed at once by
// rows for its tools' channels.
int scan(Context& context, const ScanOptions& options)
{
    bool anyFailed = false;
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;

    auto out = context.writer({{"network", true},
                               {"index", true},
                               {"address", true},
                               {"identity"},
                               {"kind"},
                               {"device_type"},
                               {"version"},
                               {"stroke", true},
                               {"units"},
                               {"generation"},
                               {"capabilities"},
                               {"speeds"},
                               {"settings"}});
    for (KyraxNetwork* network : networks) {
        // i is the module's 0-based list position on its network, which is the position set
        // --module accepts.
        for (int i = 0; i < network->ModuleCount(); ++i) {
            KyraxModule* module = network->GetModule(static_cast<unsigned int>(i));
            out->add({std::int64_t{network->Configuration()->NetworkIndex},
                      std::int64_t{i},
                      std::int64_t{module->Address()},
                      moduleIdentity(module),
                      eModuleType_ToString(module->ModuleType()),
                      module->DeviceType(),
                      module->Version(),
                      Decimal{module->Stroke(), 1},
                      module->UnitsOfMeasure(),
                      eGeneration_ToString(module->KyraxGeneration()),
                      moduleCapabilities(module),
                      moduleSpeeds(module),
                      readSettings(module)});
            // Only modules that are KyraxModuleWCM get tool channel rows, and those rows come
            // right after the module's own row.
            if (auto* wireless = dynamic_cast<KyraxModuleWCM*>(module))
                addToolChannelRows(*out, network, i, wireless);
        }
    }
    out->finish();
    // anyFailed reflects only networks that readyNetworks could not bring up; the scan itself
    // never sets it.
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition scanCommand()
{
    return {"scan", "Connect, find the modules and describe each one", [](CLI::App& command) {
                auto options = std::make_shared<ScanOptions>();
                addNetworkOption(command, options->networks);
                addDiscoveryOptions(command, options->discovery);
                return [options](Context& context) { return scan(context, *options); };
            }};
}

} // namespace kyrax
