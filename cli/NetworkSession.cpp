/*
 * Keeps the networks for one run, chooses among them by index or name, and connects them on demand
 * while recording the outcome. The constructor fills the list from one of three sources.
 * networks() reads either the server's registry or ownNetworks, depending on that source. connect
 * adds each network it brought up to connectedHere, or records why it failed in failures, under
 * one mutex, so different networks can connect on different threads. A failure is remembered, and
 * later calls return false without retrying. finishAll, run from the destructor, disconnects only
 * the networks in connectedHere.
 */
#include "NetworkSession.h"

#include "Concurrently.h"
#include "ErrorCapture.h"
#include "Failure.h"
#include "SettingsFileCheck.h"
#include "SimulatedBench.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <mutex>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// One to five digits, so std::stoul cannot overflow. For example "12345" is tried as an index and
// "123456" only as a name.
bool isIndex(const std::string& text)
{
    return !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string lowerCased(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string networkLabel(KyraxNetwork* network)
{
    const std::string name = network->NetworkName();
    std::string label = "network " + std::to_string(network->Configuration()->NetworkIndex);
    return name.empty() ? label : label + " '" + name + "'";
}

std::string networkAddress(KyraxNetwork* network)
{
    const NetworkConfiguration* config = network->Configuration();
    // Network types not listed here give an empty address.
    switch (network->NetworkType()) {
    case eNetworkType::RS232:
    case eNetworkType::RS232IM_Mk2:
        return config->SerialPortName + " @" + std::to_string(config->BaudRate);
    case eNetworkType::VIVED:
    case eNetworkType::VIVED2:
        return config->IPAddress + ":" + std::to_string(config->IPPort);
    case eNetworkType::WIMV2:
        return config->BluetoothAddress + " channel " + std::to_string(config->RfcommChannel);
    case eNetworkType::USBIM_Mk2:
        return "USB device " + std::to_string(config->DeviceIndex);
    default:
        return {};
    }
}

// The Progress reference is kept, so the Progress must outlive the session. Read errors are
// wrapped in CommandFailure with the source named. For a single file, checkSettingsFile runs
// before the file is read. For the simulator the bench is created before the networks it makes.
NetworkSession::NetworkSession(NetworkSource source, const std::string& settingsFile, Progress& progress)
    : networkSource(source), settingsPath(settingsFile), progress(progress)
{
    switch (source) {
    case NetworkSource::SettingsFiles:
        try {
            server.Networks()->FindNetworks();
        } catch (const std::exception& error) {
            throw CommandFailure("reading the settings files " + sourceDescription() + ": " + error.what());
        }
        break;
    case NetworkSource::SettingsFile: {
        checkSettingsFile(settingsPath);
        try {
            readSingleConfigurationFile(settingsPath, ownNetworks);
        } catch (const std::exception& error) {
            throw CommandFailure("reading the settings file " + settingsPath + ": " + error.what());
        }
        break;
    }
    case NetworkSource::Simulator:
        progress.begin("starting the simulator");
        bench = std::make_unique<SimulatedBench>();
        ownNetworks = bench->makeNetworks();
        progress.end();
        break;
    }
}

NetworkSession::~NetworkSession()
{
    finishAll();
}

// Each disconnect error is caught per network, which keeps this noexcept. The errors are printed
// only after every thread is done, in connectedHere order. Notifying is cancelled before
// Disconnect. Clearing connectedHere makes a second call do nothing.
void NetworkSession::finishAll() noexcept
{
    // Each network is left idle and disconnected (which resets its bus) on
    // its own thread, as they were brought up; problems follow in order.
    std::vector<std::string> problems(connectedHere.size());
    if (!connectedHere.empty())
        progress.begin("disconnecting");
    forEachConcurrently(connectedHere.size(), [&](std::size_t i) {
        KyraxNetwork* network = connectedHere[i];
        try {
            if (network->Notifying())
                network->CancelNotifying();
            network->Disconnect();
        } catch (const std::exception& error) {
            problems[i] = networkLabel(network) + ": disconnecting: " + describeException(error);
        }
    });
    progress.end();
    for (const std::string& problem : problems)
        if (!problem.empty())
            std::cerr << "kyrax: " << problem << '\n';
    connectedHere.clear();
    // The networks go before the simulator that serves them.
    ownNetworks.clear();
}

std::string NetworkSession::sourceDescription() const
{
    switch (networkSource) {
    case NetworkSource::SettingsFiles: {
        // The per-user file is named only when its path is not empty.
        const std::string user = userSettingsFilePath();
        return (user.empty() ? std::string() : user + " and ") + systemSettingsFilePath();
    }
    case NetworkSource::SettingsFile:
        return settingsPath;
    case NetworkSource::Simulator:
        return "the simulator";
    }
    return {};
}

std::vector<KyraxNetwork*> NetworkSession::networks() const
{
    std::vector<KyraxNetwork*> all;
    // The registry is read anew on each call, so indices follow its order.
    if (networkSource == NetworkSource::SettingsFiles) {
        KyraxNetworks* registry = server.Networks();
        for (unsigned int i = 0; i < registry->Count(); ++i)
            all.push_back(registry->Network(i));
    } else {
        for (const auto& network : ownNetworks)
            all.push_back(network.get());
    }
    return all;
}

// Each spec is tried as an index first, then as an exact name, then as a name without regard to
// case. For example, with three networks "2" picks index 2 even if another network is named "2",
// but "5" falls through to the names. Repeated matches are kept once, in first-mention order.
std::vector<KyraxNetwork*> NetworkSession::select(const std::vector<std::string>& specs) const
{
    const std::vector<KyraxNetwork*> all = networks();
    if (all.empty())
        throw UsageError("no networks are configured in " + sourceDescription() +
                         "; register one, name a settings file with --settings, or try --simulate");
    if (specs.empty())
        return all;

    std::vector<KyraxNetwork*> chosen;
    for (const std::string& spec : specs) {
        KyraxNetwork* match = nullptr;
        if (isIndex(spec)) {
            const unsigned long index = std::stoul(spec);
            if (index < all.size())
                match = all[index];
        }
        for (KyraxNetwork* network : all)
            if (!match && network->NetworkName() == spec)
                match = network;
        for (KyraxNetwork* network : all)
            if (!match && lowerCased(network->NetworkName()) == lowerCased(spec))
                match = network;
        if (!match) {
            std::string known;
            for (KyraxNetwork* network : all)
                known += (known.empty() ? "" : ", ") + networkLabel(network);
            throw UsageError("no network '" + spec + "'; the networks are: " + known);
        }
        if (std::find(chosen.begin(), chosen.end(), match) == chosen.end())
            chosen.push_back(match);
    }
    return chosen;
}

bool NetworkSession::attempted(KyraxNetwork* network) const
{
    // True once a connect has finished for this network, whether it succeeded or failed.
    std::lock_guard guard(lock);
    return failures.count(network) > 0 ||
           std::find(connectedHere.begin(), connectedHere.end(), network) != connectedHere.end();
}

bool NetworkSession::connect(KyraxNetwork* network)
{
    // A network that was connected before this call returns true without being added to
    // connectedHere, so finishAll leaves it connected.
    if (network->IsConnected())
        return true;
    {
        // The lock is released before Connect, so other threads can connect their own networks
        // meanwhile.
        std::lock_guard guard(lock);
        if (failures.count(network))
            return false;
    }

    progress.begin("connecting " + networkLabel(network) + " at " + networkAddress(network));
    std::vector<std::string> reasons;
    {
        // Lines the library reports on this thread while capture is in scope come first, then the
        // exception text.
        ThreadErrorCapture capture;
        std::string thrown;
        try {
            network->Connect();
        } catch (const std::exception& error) {
            thrown = describeException(error);
        }
        reasons = capture.lines();
        if (!thrown.empty())
            reasons.push_back(thrown);
    }
    progress.end();

    std::lock_guard guard(lock);
    // Success is judged by IsConnected, not by whether Connect threw; the reasons are kept only
    // when the network is down. Several reasons are joined with "; ", and a fixed text stands in
    // when there are none, so a recorded failure is never empty.
    if (network->IsConnected()) {
        connectedHere.push_back(network);
        return true;
    }
    std::string reason;
    for (const std::string& part : reasons)
        reason += (reason.empty() ? "" : "; ") + part;
    failures[network] = reason.empty() ? "the controller did not come up" : reason;
    return false;
}

std::string NetworkSession::failure(KyraxNetwork* network) const
{
    std::lock_guard guard(lock);
    auto found = failures.find(network);
    // An empty string means no failure has been recorded.
    return found == failures.end() ? std::string() : found->second;
}

void NetworkSession::requireConnected(KyraxNetwork* network)
{
    if (!connect(network))
        throw CommandFailure(networkLabel(network) + " at " + networkAddress(network) +
                             " did not connect: " + failure(network) +
                             ". Check that the controller is powered and reachable and that its settings are right.");
}

} // namespace kyrax
