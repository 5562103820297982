/*
 * Turns a rate name and a command's settings into a prepared dynamic collection on one network.
 * rateFacts looks the rate up in a fixed table, and prepareDynamic first asks the library whether
 * the network can stream at that rate. It then picks and sets the speed through speedFor, and
 * writes mode, rate, module count, interval, sample count and enabling before calling Prepare. Any
 * refusal along the way becomes a CommandFailure, and dynamicHints builds its hint by matching
 * phrases in the library's text.
 */
#include "DynamicSetup.h"

#include "Collections.h"
#include "Failure.h"

#include <algorithm>
#include <vector>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Each row is the name on the command line, the library's rate, the most modules the rate takes
// and its interval in microseconds. The module limits are the same ones the "Too Many modules"
// hint names.
constexpr RateFacts rates[] = {
    {"4K", eDynamicRate::Rate4K, 8, 250},
    {"2K", eDynamicRate::Rate2K, 16, 500},
    {"1K", eDynamicRate::Rate1K, 31, 1000},
    {"custom", eDynamicRate::Dynamic2Custom, 200, 0},
};

// The traditional rates run at High only; custom runs fastest at the
// network's fastest speed.
eNetSpeed speedFor(KyraxNetwork* network, const RateFacts& rate, const std::string& asked)
{
    // A speed given on the command line wins over the rate's own choice, even High for a
    // traditional rate; eNetSpeed_FromString alone decides what an unknown name gives.
    if (!asked.empty())
        return eNetSpeed_FromString(asked);
    if (!isCustom(rate))
        return eNetSpeed::High;
    // With no listed speeds the current speed is returned, so prepareDynamic finds nothing to
    // change and does not call setNetSpeed.
    const std::vector<eNetSpeed> available = network->AvailableSpeeds();
    return available.empty() ? network->NetSpeed() : *std::max_element(available.begin(), available.end());
}

// The modules from address 1 that can stream at this rate, at most as many
// as it takes.
int leadingCapableModules(KyraxNetwork* network, const RateFacts& rate)
{
    int count = 0;
    // Counting stops at the first module that cannot stream, so a capable module after it is not
    // counted. For example, capable, capable, incapable, capable gives 2, and ten capable modules
    // at 4K give 8.
    while (count < network->ModuleCount() && count < rate.moduleLimit) {
        KyraxModule* module = network->GetModule(static_cast<unsigned int>(count));
        // The custom rate asks for Dynamic2Capable and the traditional rates for DynamicCapable,
        // as canStream does for the network.
        if (!(isCustom(rate) ? module->Dynamic2Capable() : module->DynamicCapable()))
            break;
        ++count;
    }
    return count;
}

bool says(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// What to do about each problem the library found, in its order.
std::string dynamicHints(const std::string& text, KyraxNetwork* network)
{
    KyraxDynamic* dynamic = network->Dynamic();
    std::vector<std::string> hints;
    // Every test that matches adds its hint, so one text can give several hints, joined with
    // spaces in the order of these tests.
    if (says(text, "not dynamic capable") || says(text, "not dynamic2 capable"))
        hints.push_back("A dynamic collection needs a controller that streams and modules that all can (the "
                        "custom rate needs dynamic2); kyrax scan lists each module's capabilities.");
    if (says(text, "Too Many modules"))
        hints.push_back("The 4K rate takes up to 8 modules, 2K 16, 1K 31 and custom 200: give fewer --modules "
                        "or a slower --rate.");
    if (says(text, "exceeds the number of modules"))
        hints.push_back("The network has " + std::to_string(network->ModuleCount()) + " modules: give --modules " +
                        std::to_string(network->ModuleCount()) + " or fewer.");
    if (says(text, "requires at least one module"))
        hints.push_back("Give --modules 1 or more; the first module must be dynamic capable.");
    if (says(text, "only available at network speed High"))
        hints.push_back("Run the 4K, 2K and 1K rates with --speed High.");
    if (says(text, "Requires High Speed"))
        hints.push_back("Run the custom rate with --speed High or UltraHigh.");
    // Both spellings are tested because find matches case exactly. The figures come from the
    // dynamic object as it stands when the refusal happens, so before setNumberOfModules they show
    // the count it already held.
    if (says(text, "interval too short") || says(text, "Interval Too Short"))
        hints.push_back("The shortest interval for " + std::to_string(dynamic->NumberOfModules()) + " modules at " +
                        eNetSpeed_ToString(network->NetSpeed()) + " is " + std::to_string(dynamic->MinimumInterval()) +
                        " us; give that or more, or leave --interval out.");
    if (says(text, "greater than 30 seconds"))
        hints.push_back("Give --interval 30000000 or less.");
    // A text that matches no phrase still gets the general hint, so the result is never empty.
    if (hints.empty())
        hints.push_back("Check --modules, --rate, --interval and --speed against what kyrax scan shows.");
    std::string joined;
    for (const std::string& hint : hints)
        joined += (joined.empty() ? "" : " ") + hint;
    return joined;
}

} // namespace
const RateFacts& rateFacts(const std::string& text)
{
    for (const RateFacts& facts : rates)
        if (text == facts.text)
            return facts;
    // The comparison is exact, so "4k" or " 4K" is refused as a usage error.
    throw UsageError("unknown rate '" + text + "'; the rates are 4K, 2K, 1K and custom");
}

bool isCustom(const RateFacts& rate)
{
    return rate.rate == eDynamicRate::Dynamic2Custom;
}

bool canStream(KyraxNetwork* network, const RateFacts& rate)
{
    return isCustom(rate) ? network->Dynamic2Capable() : network->DynamicCapable();
}

void prepareDynamic(KyraxNetwork* network, const DynamicSettings& options, const RateFacts& rate)
{
    KyraxDynamic* dynamic = network->Dynamic();
    // Nothing else matters on a network that cannot stream: the library's
    // own check of the controller and modules speaks first.
    const std::string capability = dynamic->ValidateDynamic_Rate(rate.rate);
    // The refusal happens here only when the network cannot stream at this rate and the library
    // also gave a text. A capable network goes on even with a text, and Prepare gets the chance to
    // refuse.
    if (!canStream(network, rate) && !capability.empty())
        throw CommandFailure(refusalLine(network, "dynamic collection refused", std::runtime_error(capability),
                                         dynamicHints(capability, network)));

    const eNetSpeed speed = speedFor(network, rate, options.speed);
    try {
        // The speed is set only when it differs, so a network already at that speed is not sent a
        // change.
        if (network->NetSpeed() != speed)
            network->setNetSpeed(speed);
    } catch (const std::exception& error) {
        throw CommandFailure(refusalLine(network, "speed " + eNetSpeed_ToString(speed), error,
                                         "kyrax speed shows the speeds the controller and all its modules take."));
    }
    try {
        dynamic->setDynamicMode(eDynamicMode::Normal);
        dynamic->setDynamicRate(rate.rate);
        // Any count of 0 or less takes the leading capable modules. For example, 20 capable
        // modules at 2K give 16.
        dynamic->setNumberOfModules(options.modules > 0 ? options.modules : leadingCapableModules(network, rate));
        dynamic->setDynamicInterval(options.interval);
        dynamic->setCollectionSize(options.samples);
        dynamic->setEnabled(true);
        dynamic->Prepare();
    } catch (const std::exception& error) {
        // The hint is matched against what() even for a library exception, while refusalLine
        // receives the exception itself.
        throw CommandFailure(
            refusalLine(network, "dynamic collection refused", error, dynamicHints(error.what(), network)));
    }
}

} // namespace kyrax
