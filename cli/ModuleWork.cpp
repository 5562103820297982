/*
 * Brings the chosen networks up side by side, reports each one in network order, and then picks
 * modules from them and turns module facts into text. readyNetworks runs bringUp for each network
 * on its own thread and keeps one BringUp per index. Warnings and notes therefore come out in
 * order after every thread has finished. selectModules then lists every module of the readied
 * networks and matches each spec against that list, either as a position on the single network or
 * as a trimmed identity. The remaining functions only turn capabilities, speeds, decimals, reading
 * codes and the reading columns into text or column lists.
 */
#include "ModuleWork.h"

#include "Concurrently.h"
#include "Failure.h"
#include "Interrupt.h"
#include "NetworkSession.h"

#include <algorithm>
#include <cmath>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// What to try when a method found nothing.
std::string emptyNetworkHint(DiscoveryMethod method)
{
    // Each DiscoveryMethod has its own hint; a value outside these cases falls through to the
    // empty string below.
    switch (method) {
    case DiscoveryMethod::Ping:
        return "check that the modules are cabled and powered";
    case DiscoveryMethod::Notify:
        return "press each module's button while kyrax waits, or give a longer --notify-wait";
    case DiscoveryMethod::Hotswap:
        return "hotswap finds only modules that kept an address; --method ping finds every module";
    }
    return {};
}

// How bringing one network up went.
struct BringUp {
    // ready is set only after connecting and discovery have both returned, and failure only from a
    // catch. A network that was skipped after Ctrl-C therefore has neither.
    bool ready = false;
    int found = 0;
    std::string failure; // the whole line to print when not ready
};

// A CommandFailure from requireConnected already names the network and its address, so its text is
// kept as it is. Any other exception, for example from discovery, gets the network label and
// "finding modules" put in front.
BringUp bringUp(NetworkSession& session, KyraxNetwork* network, const DiscoveryOptions& discovery, Progress& progress)
{
    BringUp outcome;
    try {
        session.requireConnected(network);
        outcome.found = discoverModules(network, discovery, progress);
        outcome.ready = true;
    } catch (const CommandFailure& failure) {
        outcome.failure = failure.what();
    } catch (const std::exception& error) {
        outcome.failure = networkLabel(network) + ": finding modules: " + describeException(error);
    }
    return outcome;
}

} // namespace

std::vector<KyraxNetwork*> readyNetworks(Context& context, const std::vector<std::string>& networkSpecs,
                                         const DiscoveryOptions& discovery, bool& anyFailed)
{
    NetworkSession& session = context.session();
    const std::vector<KyraxNetwork*> chosen = session.select(networkSpecs);
    // Connecting resets every module and finding them asks slot after slot,
    // seconds per network that do not depend on one another: each network
    // comes up on its own thread. What they report is shown afterwards, in
    // network order.
    std::vector<BringUp> outcomes(chosen.size());
    // Each thread writes only outcomes[i], so no two threads touch the same element. A network
    // skipped after Ctrl-C keeps the default BringUp, which is neither ready nor failed, and is
    // quietly left out below.
    forEachConcurrently(chosen.size(), [&](std::size_t i) {
        if (!InterruptHandler::requested())
            outcomes[i] = bringUp(session, chosen[i], discovery, context.progress());
    });

    std::vector<KyraxNetwork*> ready;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        KyraxNetwork* network = chosen[i];
        const BringUp& outcome = outcomes[i];
        // The failure is checked first: a failed network is warned about, marks anyFailed and is
        // not returned.
        if (!outcome.failure.empty()) {
            context.warn(outcome.failure);
            anyFailed = true;
            continue;
        }
        if (!outcome.ready)
            continue;
        // A ready network with no modules is still returned. It only gets a warning, and no
        // warning at all once Ctrl-C was requested. The emptiness test uses ModuleCount(), while
        // the note reports the count that discoverModules returned.
        if (network->ModuleCount() == 0 && !InterruptHandler::requested())
            context.warn(networkLabel(network) + ": no modules were found by " +
                         discoveryMethodName(discovery.method) + "; " + emptyNetworkHint(discovery.method));
        else
            context.progress().note(networkLabel(network) + ": " + std::to_string(outcome.found) + " module" +
                                (outcome.found == 1 ? "" : "s") + " found by " + discoveryMethodName(discovery.method));
        ready.push_back(network);
    }
    return ready;
}

std::string moduleIdentity(KyraxModule* module)
{
    return StringTrim(module->ModuleID());
}

// After trimming, a position is one to three digits. For example "07" is a position, while "1000"
// and "-1" are looked up as identities.
bool isModulePosition(const std::string& spec)
{
    const std::string text = StringTrim(spec);
    return !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A position needs exactly one network, so zero networks are refused as well as several. This is
// what lets selectModules use networks.front() safely.
void checkModuleSpecs(const std::vector<std::string>& specs, std::size_t networkCount)
{
    for (const std::string& spec : specs)
        if (isModulePosition(spec) && networkCount != 1)
            throw UsageError("module " + StringTrim(spec) + " is a list position, which needs one network: give "
                             "--network, or name the module by its identity");
}

// all holds every module, network by network and in slot order. It serves both the identity
// matches and the list that is shown when a spec matches nothing. With no specs it is returned
// whole.
std::vector<ModuleRef> selectModules(const std::vector<KyraxNetwork*>& networks, const std::vector<std::string>& specs)
{
    std::vector<ModuleRef> all;
    for (KyraxNetwork* network : networks)
        for (int i = 0; i < network->ModuleCount(); ++i)
            all.push_back({network, network->GetModule(static_cast<unsigned int>(i))});
    if (specs.empty())
        return all;
    checkModuleSpecs(specs, networks.size());

    std::vector<ModuleRef> chosen;
    for (const std::string& spec : specs) {
        const std::string wanted = StringTrim(spec);
        std::vector<ModuleRef> matches;
        if (isModulePosition(wanted)) {
            // std::stoi cannot overflow on at most three digits. When GetModule returns null for a
            // position, that spec simply gets no match.
            if (KyraxModule* module = networks.front()->GetModule(static_cast<unsigned int>(std::stoi(wanted))))
                matches.push_back({networks.front(), module});
        } else {
            // An identity that appears on two networks matches on both, and both modules are
            // taken.
            for (const ModuleRef& ref : all)
                if (moduleIdentity(ref.module) == wanted)
                    matches.push_back(ref);
        }
        if (matches.empty()) {
            std::string known;
            for (const ModuleRef& ref : all)
                known += (known.empty() ? "" : ", ") + moduleIdentity(ref.module);
            throw UsageError("no module '" + wanted + "' was found" +
                             (known.empty() ? std::string(": no modules were found at all")
                                            : "; the modules are: " + known));
        }
        // Duplicates are dropped by module pointer, and the order of first mention is kept. For
        // example, "3" followed by the identity of the module at position 3 selects it once.
        for (const ModuleRef& ref : matches) {
            const bool seen = std::any_of(chosen.begin(), chosen.end(),
                                          [&](const ModuleRef& other) { return other.module == ref.module; });
            if (!seen)
                chosen.push_back(ref);
        }
    }
    return chosen;
}

// The names come out in the order of this array, never in the library's own order.
std::vector<std::string> moduleCapabilities(KyraxModule* module)
{
    const std::pair<const char*, bool> flags[] = {
        {"hotswap", module->HotSwapCapable()},
        {"readburst", module->ReadburstCapable()},
        {"buffered", module->BufferedCapable()},
        {"buffered_master", module->BufferedMasterCapable()},
        {"dynamic", module->DynamicCapable()},
        {"dynamic2", module->Dynamic2Capable()},
        {"dynamic_master", module->DynamicMasterCapable()},
        {"difference", module->DifferenceModeCapable()},
    };
    std::vector<std::string> names;
    for (const auto& [name, capable] : flags)
        if (capable)
            names.emplace_back(name);
    return names;
}

std::vector<std::string> moduleSpeeds(KyraxModule* module)
{
    std::vector<std::string> names;
    for (eNetSpeed speed : module->AvailableSpeeds())
        names.push_back(eNetSpeed_ToString(speed));
    return names;
}

// Takes ceil(log10) of the counts per unit, less a tiny epsilon so an exact power of ten does not
// round up. For example, 1000 gives ceil(3 - 1e-9) = 3 and 1024 gives ceil(3.01) = 4. Values of 1
// or less, NaN and infinity give 0, and the result is capped at 8.
int unitDecimals(double countsPerUnit)
{
    if (!(countsPerUnit > 1.0) || !std::isfinite(countsPerUnit))
        return 0;
    return std::clamp(static_cast<int>(std::ceil(std::log10(countsPerUnit) - 1e-9)), 0, 8);
}

std::string readingCondition(int code)
{
    // The int is cast to the library's enum. Codes outside the three named cases take the
    // library's name, or "error" when that name is empty.
    switch (static_cast<eKyraxErrors>(code)) {
    case eKyraxErrors::NoError:
        return "ok";
    case eKyraxErrors::UnderRange:
        return "UnderRange";
    case eKyraxErrors::OverRange:
        return "OverRange";
    default: {
        const std::string name = eKyraxErrors_ToString(static_cast<eKyraxErrors>(code));
        return name.empty() ? "error" : name;
    }
    }
}

std::vector<Column> readingColumns()
{
    // Each entry is a name, whether the column is right-aligned, and a minimum table width. A
    // width of 0, as for "error", leaves the heading as the only minimum.
    return {
        {"sample", true, 6},  {"time", true, 8},      {"network", true, 7},  {"address", true, 7},
        // wide enough for a hand-tool channel: module ID/slot/channel
        {"module", false, 14}, {"reading", true, 12}, {"unit", false, 6},    {"condition", false, 10},
        {"error", false, 0},
    };
}

} // namespace kyrax
