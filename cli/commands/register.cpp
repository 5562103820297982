// kyrax register: the networks of this machine in the per-user settings file
// that the library reads, written as the registration tool writes it.
#include "Command.h"
#include "Failure.h"
#include "RegistrationSupport.h"

#include <kyraxregistration/Discovery.h>
#include <kyraxregistration/Ipv4.h>
#include <kyraxregistration/SdpRecords.h>
#include <kyraxregistration/SerialPorts.h>
#include <kyraxregistration/SettingsDocument.h>

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kyrax {

using namespace KyraxRegistration;

namespace {

// The subcommand pointers are kept so that the command can tell which subcommand was parsed. The
// target field is the positional argument shared by serial, vived, wim and remove. A channel of -1
// means --channel was not given, and baud holds its default as text.
struct RegisterOptions {
    CLI::App* ports = nullptr;
    CLI::App* serial = nullptr;
    CLI::App* vived = nullptr;
    CLI::App* wim = nullptr;
    CLI::App* list = nullptr;
    CLI::App* remove = nullptr;

    std::string target;  // port or address
    std::string name;
    std::string baud = "115200";
    int channel = -1;
    bool noProbe = false;
    int discoveryWaitMs = 5000;
};

// The column list is built once and shared by the rows echoed after a registration and by list.
const std::vector<Column>& registrationColumns()
{
    static const std::vector<Column> columns = {{"type"}, {"address"}, {"name"},     {"baud", true},
                                                {"channel", true}, {"mac"}, {"module_id"}};
    return columns;
}

// An empty string becomes an empty field rather than an empty text value.
Field textOrEmpty(const std::string& text)
{
    return text.empty() ? Field() : Field(text);
}

// Each row overload fills the seven columns in registrationColumns order and leaves empty the
// columns that do not apply to that registration type.
std::vector<Field> row(const SerialRegistration& serial)
{
    return {std::string("RS232IM"), serial.device, serial.networkName, textOrEmpty(serial.baud), Field(), Field(),
            Field()};
}

std::vector<Field> row(const EthernetRegistration& ethernet)
{
    return {std::string("VIVED"), ethernet.address, ethernet.networkName, Field(), Field(),
            textOrEmpty(ethernet.mac), textOrEmpty(ethernet.moduleId)};
}

std::vector<Field> row(const WimRegistration& wim)
{
    return {std::string("WIM"), wim.address, wim.networkName, Field(), textOrEmpty(wim.channel), Field(), Field()};
}

// A runtime_error thrown while writing is reported as a CommandFailure with the "Unable to save
// settings" prefix; other exceptions pass through unchanged.
void save(const std::string& path, const Registrations& registrations)
{
    try {
        writeSettingsDocument(path, registrations);
    } catch (const std::runtime_error& error) {
        throw CommandFailure(std::string("ERROR: Unable to save settings. ") + error.what());
    }
}

// What is registered so far; a file that cannot be read is not replaced.
Registrations registeredSoFar(const std::string& path)
{
    // The well-formedness check comes before reading, so that the whole-file write that follows
    // cannot replace a broken file with only the new entry.
    if (settingsFileIsMalformed(path))
        throw CommandFailure("the settings file " + path + " is not well-formed XML, and writing it would lose what "
                             "it holds; correct it or remove it, then register again");
    return readSettingsDocument(path);
}

// Reads every existing registration, merges the entry in with addOrReplace, writes the whole set
// back to the same path, then echoes only the new entry's row. If the file is malformed or cannot
// be written, the entry is not echoed.
template <typename Entry>
int registerOne(Context& context, const Entry& entry)
{
    const std::string path = registrationSettingsPath(context);
    Registrations registrations = registeredSoFar(path);
    addOrReplace(registrations, entry);
    save(path, registrations);
    auto out = context.writer(registrationColumns());
    out->add(row(entry));
    out->finish();
    return ExitSuccess;
}

int listPorts(Context& context)
{
    // Only reads the settings file; nothing is written here.
    const Registrations registrations = readSettingsDocument(registrationSettingsPath(context));
    auto out = context.writer({{"device"}, {"baud"}, {"name"}});
    // There is one row per serial port found on this machine. A registered port shows its stored
    // baud and name, and any other port shows NotRegistered in the baud column. A registered port
    // that no longer exists does not appear.
    for (const std::string& port : listSerialPorts()) {
        const auto registered = std::find_if(registrations.serial.begin(), registrations.serial.end(),
                                             [&](const SerialRegistration& serial) { return serial.device == port; });
        if (registered == registrations.serial.end())
            out->add({port, std::string(NotRegistered), Field()});
        else
            out->add({port, registered->baud, textOrEmpty(registered->networkName)});
    }
    out->finish();
    return ExitSuccess;
}

int registerSerial(Context& context, const RegisterOptions& options)
{
    const std::vector<std::string> ports = listSerialPorts();
    // A port not found on this machine only gives a warning; the registration still goes ahead.
    if (std::find(ports.begin(), ports.end(), options.target) == ports.end())
        context.warn(options.target + " is not among the serial ports of this machine (kyrax register ports lists "
                                      "them); registered all the same");
    return registerOne(context, SerialRegistration{options.target, options.baud, options.name});
}

int registerVived(Context& context, const RegisterOptions& options)
{
    // The address is parsed and then formatted again, so the stored address is the text formatIPv4
    // produces, not the text exactly as typed.
    const auto address = parseIPv4(options.target);
    if (!address)
        throw UsageError("'" + options.target + "' is not a dotted IPv4 address (such as 192.168.1.20)");
    // mac and moduleId start empty and stay empty with --no-probe.
    EthernetRegistration entry{formatIPv4(*address), "", "", options.name};
    // When no module answers the probe, the command fails before the settings file is read or
    // written.
    if (!options.noProbe) {
        context.progress().begin("Connecting to " + entry.address);
        const auto module = lookUpModule(*address, protocolOptions(options.discoveryWaitMs));
        context.progress().end();
        if (!module)
            throw CommandFailure("Failed to connect to device. No Ethernet interface module answered at " +
                                 entry.address + "; check the address, or register it anyway with --no-probe");
        entry.mac = module->mac;
        entry.moduleId = module->identity;
    }
    return registerOne(context, entry);
}

int registerWim(Context& context, const RegisterOptions& options)
{
    // A channel left at -1 is found by asking the WIM through findRfcommChannel. A --channel
    // value, which is checked to lie in 1 to 30, skips that query.
    int channel = options.channel;
    if (channel < 0) {
        context.progress().begin("Asking " + options.target + " for its RFCOMM channel");
        channel = findRfcommChannel(options.target);
        context.progress().end();
        if (channel < 0)
            throw CommandFailure("Failed to connect to WIM: " + options.target +
                                 " (sdptool found no RFCOMM channel; pair the WIM first, or give --channel N)");
    }
    // The channel is stored as text.
    return registerOne(context, WimRegistration{options.target, std::to_string(channel), options.name});
}

// Rows come out grouped as serial, then Ethernet, then WIM, each group in the order the settings
// document holds them.
int listRegistrations(Context& context)
{
    const Registrations registrations = readSettingsDocument(registrationSettingsPath(context));
    auto out = context.writer(registrationColumns());
    for (const auto& serial : registrations.serial)
        out->add(row(serial));
    for (const auto& ethernet : registrations.ethernet)
        out->add(row(ethernet));
    for (const auto& wim : registrations.wim)
        out->add(row(wim));
    out->finish();
    return ExitSuccess;
}

int removeRegistration(Context& context, const RegisterOptions& options)
{
    const std::string path = registrationSettingsPath(context);
    Registrations registrations = registeredSoFar(path);
    // removeRegistrations returns how many entries it removed. Zero is a usage error, and in that
    // case the file is not written.
    if (removeRegistrations(registrations, options.target) == 0)
        throw UsageError("no network is registered on " + options.target + " in " + path +
                         " (kyrax register list shows them)");
    save(path, registrations);
    // After saving, the registrations that remain are listed by reading the file again.
    return listRegistrations(context);
}

} // namespace

CommandDefinition registerCommand()
{
    return {"register", "Register serial ports, Ethernet interface modules and WIMs in the settings file",
            [](CLI::App& command) {
                auto options = std::make_shared<RegisterOptions>();
                // Exactly one subcommand must be given. fallthrough lets options the subcommand
                // does not know be handled by this command.
                command.require_subcommand(1);
                command.fallthrough();
                command.footer("Writes --settings FILE, or else the per-user settings file "
                               "($HOME/.MarventisMetrology/kyraxlibrarysettings.xml), whole, replacing it.");
                auto addName = [&](CLI::App* sub) {
                    sub->add_option("--name", options->name, "Network name")->option_text("NAME");
                };

                options->ports = command.add_subcommand("ports", "List the serial ports that can be registered");

                options->serial = command.add_subcommand("serial", "Register a serial port");
                options->serial->add_option("PORT", options->target, "Device path, such as /dev/ttyUSB0")->required();
                // The first entry of serialBaudChoices is skipped; the remaining entries are the
                // only values --baud accepts.
                std::vector<std::string> rates(serialBaudChoices().begin() + 1, serialBaudChoices().end());
                options->serial->add_option("--baud", options->baud, "Line rate (default 115200)")
                    ->check(CLI::IsMember(rates))
                    ->option_text("RATE");
                addName(options->serial);

                options->vived = command.add_subcommand("vived", "Register an Ethernet interface module");
                options->vived->add_option("ADDRESS", options->target, "The module's IPv4 address")->required();
                options->vived->add_flag("--no-probe", options->noProbe,
                                         "Do not look the module up first (its MAC and identity stay empty)");
                addDiscoveryWaitOption(*options->vived, options->discoveryWaitMs);
                addName(options->vived);

                options->wim = command.add_subcommand("wim", "Register a wireless interface module (WIM)");
                options->wim->add_option("ADDRESS", options->target, "Its Bluetooth address")->required();
                options->wim
                    ->add_option("--channel", options->channel,
                                 "RFCOMM channel; asked of the WIM with sdptool when left out")
                    ->check(CLI::Range(1, 30))
                    ->option_text("N");
                addName(options->wim);

                options->list = command.add_subcommand("list", "List the registered networks");
                options->remove = command.add_subcommand("remove", "Unregister the network on a port or address");
                options->remove->add_option("PORT_OR_ADDRESS", options->target, "Device path or address")->required();

                // Each subcommand falls through as well, so options of the parent command can
                // follow any subcommand.
                for (CLI::App* sub : {options->ports, options->serial, options->vived, options->wim, options->list,
                                      options->remove})
                    sub->fallthrough();

                return [options](Context& context) {
                    // Simulation is refused before any subcommand touches ports, the network or
                    // the settings file.
                    refuseSimulation(context, "register");
                    if (options->ports->parsed())
                        return listPorts(context);
                    if (options->serial->parsed())
                        return registerSerial(context, *options);
                    if (options->vived->parsed())
                        return registerVived(context, *options);
                    if (options->wim->parsed())
                        return registerWim(context, *options);
                    if (options->list->parsed())
                        return listRegistrations(context);
                    // Because exactly one subcommand is required, reaching this line means remove
                    // was the one parsed.
                    return removeRegistration(context, *options);
                };
            }};
}

} // namespace kyrax
