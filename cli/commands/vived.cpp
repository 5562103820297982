// kyrax vived: the Ethernet interface modules on this machine's networks —
// find them, read and change their address configuration, reset them.
#include "Command.h"
#include "Failure.h"
#include "RegistrationSupport.h"

#include <kyraxregistration/ApplyConfiguration.h>
#include <kyraxregistration/Discovery.h>
#include <kyraxregistration/Ipv4.h>
#include <kyraxregistration/LocalInterfaces.h>
#include <kyraxregistration/SettingsDocument.h>
#include <kyraxregistration/StaticChoice.h>
#include <kyraxregistration/SubnetMasks.h>

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kyrax {

using namespace KyraxRegistration;

namespace {

// 150 is the end of the progress scale. runConfigure also divides the restart wait by 146 (150 -
// 4) to get each restart step: the default 14600 ms gives steps of 100 ms.
constexpr int ApplyProgressEnd = 150;

// The options of every subcommand share one struct. address serves probe and configure, yes serves
// configure and reset, and the wait times are in milliseconds.
struct VivedOptions {
    CLI::App* search = nullptr;
    CLI::App* probe = nullptr;
    CLI::App* configure = nullptr;
    CLI::App* reset = nullptr;

    std::string address;
    int discoveryWaitMs = 5000;
    bool dhcp = false;
    std::string staticIp;
    std::string mask;
    std::string gateway;
    bool yes = false;
    bool registerAfter = false;
    std::string networkName;
    int restartWaitMs = 14600;
    int resetStepMs = 2000;
};

// The four base columns are always present; the static address, mask and gateway columns are added
// only with the address record.
std::vector<Column> moduleColumns(bool withAddressRecord)
{
    std::vector<Column> columns = {{"ip"}, {"mode"}, {"mac"}, {"id"}};
    if (withAddressRecord)
        columns.insert(columns.end(), {{"static_ip"}, {"mask"}, {"gateway"}});
    return columns;
}

Field textOrEmpty(const std::string& text)
{
    return text.empty() ? Field() : Field(text);
}

// The static address, mask and gateway are filled only when the mode is exactly "Static". The mask
// is looked up in subnetMasks by subnetIndex, and index 0 leaves it empty.
std::vector<Field> moduleRow(const DiscoveredModule& module, const AddressRecord& record, bool withAddressRecord)
{
    std::vector<Field> row = {module.ip, record.mode, textOrEmpty(module.mac), textOrEmpty(module.identity)};
    if (withAddressRecord) {
        const bool fixed = record.mode == "Static";
        row.push_back(fixed ? textOrEmpty(record.ip) : Field());
        row.push_back(fixed && record.subnetIndex != 0
                          ? Field(std::string(subnetMasks()[static_cast<std::size_t>(record.subnetIndex)]))
                          : Field());
        row.push_back(fixed ? textOrEmpty(record.gateway) : Field());
    }
    return row;
}

// Text that does not parse as a dotted IPv4 address is a usage error.
std::uint32_t moduleAddress(const std::string& text)
{
    const auto address = parseIPv4(text);
    if (!address)
        throw UsageError("'" + text + "' is not a dotted IPv4 address (such as 192.168.1.20)");
    return *address;
}

// "Connect To IP": the module at one address, or the reason there is none.
DiscoveredModule lookUpOrFail(std::uint32_t address, const ProtocolOptions& options)
{
    // A missing answer becomes a CommandFailure whose message suggests kyrax vived search.
    const auto module = lookUpModule(address, options);
    if (!module)
        throw CommandFailure("Failed to connect to device. No Ethernet interface module answered at " +
                             formatIPv4(address) + " on UDP port 30718; check the address and that the module is "
                             "powered and on this machine's network (kyrax vived search lists those it finds)");
    return *module;
}

// The warning about having no non-loopback interface does not stop the search. Each module found
// has its address configuration read before output begins, so records[i] belongs to modules[i].
int runSearch(Context& context, const VivedOptions& options)
{
    context.progress().begin("Searching for Ethernet interface modules");
    const ProtocolOptions protocol = protocolOptions(options.discoveryWaitMs);
    if (nonLoopbackInterfaces().empty())
        context.warn("this machine has no network interface with an IPv4 address other than loopback, so no "
                     "module can be found");
    const std::vector<DiscoveredModule> modules = searchModules(protocol);
    std::vector<AddressRecord> records;
    for (const DiscoveredModule& module : modules)
        records.push_back(readAddressConfiguration(module.ip, protocol));
    context.progress().end();
    auto out = context.writer(moduleColumns(false));
    for (std::size_t i = 0; i < modules.size(); ++i)
        out->add(moduleRow(modules[i], records[i], false));
    out->finish();
    // The count is given as a progress note.
    context.progress().note(std::to_string(modules.size()) + " modules found");
    return ExitSuccess;
}

// Looks up the module at one address and writes one row with its address configuration, or fails
// if nothing answers.
int runProbe(Context& context, const VivedOptions& options)
{
    const std::uint32_t address = moduleAddress(options.address);
    const ProtocolOptions protocol = protocolOptions(options.discoveryWaitMs);
    context.progress().begin("Connecting to " + formatIPv4(address));
    const DiscoveredModule module = lookUpOrFail(address, protocol);
    const AddressRecord record = readAddressConfiguration(module.ip, protocol);
    context.progress().end();
    auto out = context.writer(moduleColumns(true));
    out->add(moduleRow(module, record, true));
    out->finish();
    // A mode of "Failed" still produces the row, followed by a warning, and the exit is still
    // success.
    if (record.mode == "Failed")
        context.warn("the module at " + module.ip + " did not tell its address configuration");
    return ExitSuccess;
}

// Returns the address configuration to apply, or throws before the module is contacted. With
// --dhcp, a default AddressChoice is returned with no further checks.
AddressChoice chosenConfiguration(Context& context, const VivedOptions& options)
{
    if (options.dhcp)
        return AddressChoice{};
    // A mask that subnetIndexOfMask does not know becomes index 0, and staticChoice then reports
    // an error message. When that message is InvalidMaskMessage, the accepted mask range is added
    // to it.
    const auto choice = staticChoice(options.staticIp, subnetIndexOfMask(options.mask).value_or(0), options.gateway);
    if (const auto* message = std::get_if<std::string>(&choice))
        throw UsageError(*message + (*message == InvalidMaskMessage
                                         ? " Give one of the masks 255.0.0.0 to 255.255.255.252 with --mask."
                                         : ""));
    const AddressChoice fixed = std::get<AddressChoice>(choice);
    // The mismatch question is asked only when no local interface matches the chosen network. The
    // static assignment question below is asked every time, and options.yes is passed to both.
    if (!matchesLocalNetwork(fixed, localInterfaces()) && !confirmed(context, NetworkMismatchQuestion, options.yes))
        throw CommandFailure("configuration not applied: no interface of this machine is on " + options.staticIp +
                             " with mask " + options.mask + ", so the module may become unreachable; add --yes "
                             "to apply it anyway");
    if (!confirmed(context, StaticAssignmentQuestion, options.yes))
        throw CommandFailure("configuration not applied: a static address was not confirmed; add --yes to apply it");
    return fixed;
}

// Where the module is after its restart: at its new static address, or,
// with DHCP, at its old address or wherever a search finds its MAC.
std::optional<DiscoveredModule> findAfterRestart(const DiscoveredModule& before, const AddressChoice& choice,
                                                 const ProtocolOptions& protocol)
{
    // For a static address, the module is looked for only at its new address.
    if (!choice.dhcp)
        return lookUpModule(choice.ip, protocol);
    // With DHCP, the old address is tried first, then a full search matched by MAC. An empty MAC
    // from before never matches, so in that case only the old address can find the module.
    if (auto module = lookUpModule(*parseIPv4(before.ip), protocol))
        return module;
    for (const DiscoveredModule& module : searchModules(protocol))
        if (!before.mac.empty() && module.mac == before.mac)
            return module;
    return std::nullopt;
}

// Registers the module the same way kyrax register vived does, but with error messages that say
// the configuration was already applied.
void registerModule(Context& context, const DiscoveredModule& module, const std::string& name)
{
    const std::string path = registrationSettingsPath(context);
    if (settingsFileIsMalformed(path))
        throw CommandFailure("the configuration was applied, but the settings file " + path +
                             " is not well-formed XML, so the module was not registered; correct or remove the "
                             "file, then run kyrax register vived " + module.ip);
    Registrations registrations = readSettingsDocument(path);
    addOrReplace(registrations, EthernetRegistration{module.ip, module.mac, module.identity, name});
    try {
        writeSettingsDocument(path, registrations);
    } catch (const std::runtime_error& error) {
        throw CommandFailure(std::string("ERROR: Unable to save settings. ") + error.what());
    }
}

// The steps run in order: validate the choice, look up the module, apply the three records, wait
// for the restart, find the module again, then optionally register it and show it.
int runConfigure(Context& context, const VivedOptions& options)
{
    const std::uint32_t address = moduleAddress(options.address);
    // The choice is checked and confirmed before any network contact, so usage errors and refusals
    // leave the module untouched.
    const AddressChoice choice = chosenConfiguration(context, options);
    ProtocolOptions protocol = protocolOptions(options.discoveryWaitMs);
    protocol.restartStep = std::chrono::milliseconds(options.restartWaitMs / (ApplyProgressEnd - 4));

    context.progress().begin("Connecting to " + formatIPv4(address));
    // Looking the module up first makes the command fail before anything is applied when nothing
    // answers at the address.
    const DiscoveredModule before = lookUpOrFail(address, protocol);

    context.progress().begin("Applying new VIVED configuration");
    // Each step is shown as value out of 150.
    const auto showStep = [&](int value) {
        context.progress().detail(std::to_string(value) + "/" + std::to_string(ApplyProgressEnd));
    };
    ApplyOutcome outcome;
    try {
        outcome = applyConfiguration(address, choice, showStep, protocol);
    } catch (const std::runtime_error& error) {
        throw CommandFailure(std::string("cannot apply the configuration: ") + error.what() +
                             " (is another program holding UDP port 30718?)");
    }
    // Without the setup record nothing was changed, so this is a failure.
    if (!outcome.setupRecordWritten)
        throw CommandFailure("the module at " + before.ip + " did not send its setup record, so its address "
                             "configuration was not changed; try again, or check it with kyrax vived probe " +
                             before.ip);
    // A missing extended or second record only gives a warning. When both are missing, the message
    // names the extended record.
    if (!outcome.extendedRecordWritten || !outcome.secondRecordWritten)
        context.warn(std::string("the module did not send its ") +
                     (!outcome.extendedRecordWritten ? "extended" : "second") +
                     " record, which was therefore not written back");
    // The wait uses the restart step set above and reports on the same 150-step scale.
    waitForRestart(showStep, protocol);

    context.progress().begin("Looking for the module after its restart");
    const auto after = findAfterRestart(before, choice, protocol);
    // The address configuration is read only when the module was found; otherwise the record stays
    // default-constructed.
    const AddressRecord record = after ? readAddressConfiguration(after->ip, protocol) : AddressRecord{};
    context.progress().end();
    // Not finding the module after its restart is still a success, but without a row and without
    // registration.
    if (!after) {
        context.warn("the configuration was applied, but the module did not answer " +
                     (choice.dhcp ? std::string("after its restart") : "at " + formatIPv4(choice.ip)) +
                     "; kyrax vived search lists it once it is reachable");
        return ExitSuccess;
    }
    // Registration uses the module as found after its restart, with its new address.
    if (options.registerAfter)
        registerModule(context, *after, options.networkName);
    auto out = context.writer(moduleColumns(true));
    out->add(moduleRow(*after, record, true));
    out->finish();
    return ExitSuccess;
}

// Resets every module after confirmation, pausing resetStepMs between steps, then writes one row
// per module that resetAllModules returns, with its address configuration read again.
int runReset(Context& context, const VivedOptions& options)
{
    if (!confirmed(context, ResetWarningText, options.yes))
        throw CommandFailure("Reset aborted. (add --yes to reset every module without being asked)");
    ProtocolOptions protocol = protocolOptions(options.discoveryWaitMs);
    protocol.resetStep = std::chrono::milliseconds(options.resetStepMs);
    context.progress().begin("Reset VIVED");
    const std::vector<DiscoveredModule> modules = resetAllModules(
        [&](int, const std::string& label) { context.progress().detail(label); }, protocol);
    context.progress().end();
    auto out = context.writer(moduleColumns(false));
    for (const DiscoveredModule& module : modules)
        out->add(moduleRow(module, readAddressConfiguration(module.ip, protocol), false));
    out->finish();
    return ExitSuccess;
}

} // namespace

CommandDefinition vivedCommand()
{
    return {"vived", "Find Ethernet interface modules and set their address configuration", [](CLI::App& command) {
                auto options = std::make_shared<VivedOptions>();
                command.require_subcommand(1);
                command.fallthrough();

                options->search = command.add_subcommand(
                    "search", "Broadcast the discovery query on every network interface but loopback and list "
                              "the modules that answer: ip, mode, mac, id");
                addDiscoveryWaitOption(*options->search, options->discoveryWaitMs);

                options->probe = command.add_subcommand(
                    "probe", "Look up the module at one address, with its address configuration");
                options->probe->add_option("ADDRESS", options->address, "The module's IPv4 address")->required();
                addDiscoveryWaitOption(*options->probe, options->discoveryWaitMs);

                options->configure = command.add_subcommand(
                    "configure", "Give the module at ADDRESS a new address configuration: DHCP or a static address");
                auto* configure = options->configure;
                configure->add_option("ADDRESS", options->address, "The module's current IPv4 address")->required();
                auto* dhcp = configure->add_flag("--dhcp", options->dhcp,
                                                 "Obtain the address by DHCP / Auto-IP (recommended)");
                auto* fixed = configure->add_option("--static", options->staticIp, "Use this static address")
                                  ->option_text("IP");
                auto* mask = configure->add_option("--mask", options->mask, "Its subnet mask, 255.0.0.0 to 255.255.255.252")
                                 ->option_text("MASK");
                auto* gateway = configure->add_option("--gateway", options->gateway, "Its default gateway")
                                    ->option_text("GW");
                // --dhcp excludes the three static options. --static needs --mask and --gateway,
                // and each of those needs --static.
                dhcp->excludes(fixed)->excludes(mask)->excludes(gateway);
                fixed->needs(mask)->needs(gateway);
                mask->needs(fixed);
                gateway->needs(fixed);
                configure->add_flag("--yes", options->yes, "Answer yes to the warnings about a static address");
                configure->add_flag("--register", options->registerAfter,
                                    "Register the module in the settings file afterwards");
                configure->add_option("--name", options->networkName, "Network name when registering")
                    ->option_text("NAME");
                configure
                    ->add_option("--restart-wait", options->restartWaitMs,
                                 "How long the module is given to restart, in milliseconds (default 14600)")
                    ->check(CLI::Range(0, 600000))
                    ->option_text("MS");
                addDiscoveryWaitOption(*configure, options->discoveryWaitMs);
                configure->footer("Exactly one of --dhcp and --static IP --mask MASK --gateway GW. Progress: the "
                                  "module's three records (steps 1 to 3 of 150), then its restart.");

                options->reset = command.add_subcommand(
                    "reset", "Reset every module on the networks of this machine to its default configuration "
                             "(DHCP); takes about two and a half minutes");
                options->reset->add_flag("--yes", options->yes, "Do not ask first");
                options->reset
                    ->add_option("--step-wait", options->resetStepMs,
                                 "Pause of each of the 70 reset steps, in milliseconds (default 2000)")
                    ->check(CLI::Range(0, 60000))
                    ->option_text("MS");
                addDiscoveryWaitOption(*options->reset, options->discoveryWaitMs);

                for (CLI::App* sub : {options->search, options->probe, options->configure, options->reset})
                    sub->fallthrough();

                return [options](Context& context) {
                    refuseSimulation(context, "vived");
                    if (options->search->parsed())
                        return runSearch(context, *options);
                    if (options->probe->parsed())
                        return runProbe(context, *options);
                    if (options->configure->parsed()) {
                        // The option rules above do not require either choice, so giving neither
                        // is caught here.
                        if (!options->dhcp && options->staticIp.empty())
                            throw UsageError("give --dhcp or --static IP --mask MASK --gateway GW");
                        return runConfigure(context, *options);
                    }
                    // Exactly one subcommand is required, so reaching this line means reset was
                    // the one parsed.
                    return runReset(context, *options);
                };
            }};
}

} // namespace kyrax
