#include "ModuleWork.h"

#include "Failure.h"
#include "Interrupt.h"
#include "NetworkSession.h"

#include <algorithm>
#include <cmath>

namespace kyrax {

using namespace KyraxLibrary;

std::vector<KyraxNetwork*> readyNetworks(Context& context, const std::vector<std::string>& networkSpecs,
                                         const DiscoveryOptions& discovery, bool& anyFailed)
{
    NetworkSession& session = context.session();
    std::vector<KyraxNetwork*> ready;
    for (KyraxNetwork* network : session.select(networkSpecs)) {
        if (InterruptHandler::requested())
            break;
        try {
            session.requireConnected(network);
            const int found = discoverModules(network, discovery, context.progress());
            context.progress().note(networkLabel(network) + ": " + std::to_string(found) + " module" +
                                    (found == 1 ? "" : "s") + " found by " + discoveryMethodName(discovery.method));
            ready.push_back(network);
        } catch (const CommandFailure& failure) {
            context.warn(failure.what());
            anyFailed = true;
        } catch (const std::exception& error) {
            context.warn(networkLabel(network) + ": finding modules: " + describeException(error));
            anyFailed = true;
        }
    }
    return ready;
}

std::string moduleIdentity(KyraxModule* module)
{
    return StringTrim(module->ModuleID());
}

bool isModulePosition(const std::string& spec)
{
    const std::string text = StringTrim(spec);
    return !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
}

void checkModuleSpecs(const std::vector<std::string>& specs, std::size_t networkCount)
{
    for (const std::string& spec : specs)
        if (isModulePosition(spec) && networkCount != 1)
            throw UsageError("module " + StringTrim(spec) + " is a list position, which needs one network: give "
                             "--network, or name the module by its identity");
}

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
            if (KyraxModule* module = networks.front()->GetModule(static_cast<unsigned int>(std::stoi(wanted))))
                matches.push_back({networks.front(), module});
        } else {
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
        for (const ModuleRef& ref : matches) {
            const bool seen = std::any_of(chosen.begin(), chosen.end(),
                                          [&](const ModuleRef& other) { return other.module == ref.module; });
            if (!seen)
                chosen.push_back(ref);
        }
    }
    return chosen;
}

int unitDecimals(double countsPerUnit)
{
    if (!(countsPerUnit > 1.0) || !std::isfinite(countsPerUnit))
        return 0;
    return std::clamp(static_cast<int>(std::ceil(std::log10(countsPerUnit) - 1e-9)), 0, 8);
}

std::string readingCondition(int code)
{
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

double secondsSince(std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) / 1e3;
}

std::vector<Column> readingColumns()
{
    return {
        {"sample", true, 6},  {"time", true, 8},      {"network", true, 7},  {"address", true, 7},
        {"module", false, 10}, {"reading", true, 12}, {"unit", false, 6},    {"condition", false, 10},
        {"error", false, 0},
    };
}

} // namespace kyrax
