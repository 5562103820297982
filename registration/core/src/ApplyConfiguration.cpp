/*
 * Applies an address choice to one module by reading its extended, second and setup records and
 * sending each back changed, reporting progress steps 1 and 2, then counting steps 3 to 149 while
 * the module restarts. Every datagram of the apply goes through PacedExchange, which clears stale
 * input before each send and pauses after each send and each accepted reply. A record whose reply
 * or write-back is missing is skipped, its flag in the outcome is not set, and later records are
 * still tried. Resetting broadcasts a reset record from every non-loopback interface, waits
 * through stage 1, resets each module found by its own pattern, waits through stage 2, and returns
 * a fresh search.
 */
#include "kyraxregistration/ApplyConfiguration.h"

#include "UdpSocket.h"
#include "kyraxregistration/Ipv4.h"
#include "kyraxregistration/LocalInterfaces.h"

#include <thread>

namespace KyraxRegistration {

namespace {

constexpr std::uint32_t BroadcastAddress = 0xFFFFFFFF;
// waitForRestart reports steps 3 through this value with one restartStep pause each, so 147
// pauses, or about 14.7 s at the default 100 ms.
constexpr int LastRestartStep = 149;

// One query and its reply, paced as the module's network processor needs:
// what is still waiting goes first, and each datagram is followed by a pause.
class PacedExchange {
public:
    PacedExchange(std::uint32_t module, const ProtocolOptions& options)
        // Port 30718 at both ends; address reuse lets a device holding the
        // port on its own address of this host answer.
        : socket(0, options.configurationPort, false, true), module(module), options(options)
    {
    }

    void send(const Bytes& bytes)
    {
        // Without the drain, a datagram left from earlier, such as another host's broadcast or a
        // late reply, would be read as the answer to this query.
        socket.drain();
        socket.sendTo(bytes, module, options.configurationPort);
        std::this_thread::sleep_for(options.applyPause);
    }

    // The module's own reply; the port also hears other hosts' broadcasts.
    std::optional<Bytes> ask(std::uint8_t query)
    {
        send(configurationQuery(query));
        const auto deadline = std::chrono::steady_clock::now() + options.applyReplyWait;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            auto reply = socket.receive(left);
            if (!reply)
                return std::nullopt;
            // Only the sender is tested here; the write-back functions then reject a reply of the
            // wrong size, and the setup one also a wrong code.
            if (reply->sender != module)
                continue;
            // Pausing after the reply as well means the next send never follows the module's
            // answer too closely.
            std::this_thread::sleep_for(options.applyPause);
            return std::move(reply->bytes);
        }
    }

private:
    UdpSocket socket;
    std::uint32_t module;
    const ProtocolOptions& options;
};

} // namespace

ApplyOutcome applyConfiguration(std::uint32_t moduleAddress, const AddressChoice& choice,
                                const ApplyProgress& progress, const ProtocolOptions& options)
{
    ApplyOutcome outcome;
    {
        PacedExchange exchange(moduleAddress, options);
        if (const auto reply = exchange.ask(ExtendedRecordQuery))
            if (const auto record = extendedRecordWriteBack(*reply)) {
                exchange.send(*record);
                outcome.extendedRecordWritten = true;
            }
        // Progress advances whether or not the record was written.
        progress(1);
        if (const auto reply = exchange.ask(SecondRecordQuery))
            if (const auto record = secondRecordWriteBack(*reply)) {
                exchange.send(*record);
                outcome.secondRecordWritten = true;
            }
        progress(2);
        if (const auto reply = exchange.ask(SetupQuery))
            if (reply->size() > 15)
                if (const auto record = setupRecordWriteBack(*reply, choice)) {
                    exchange.send(*record);
                    outcome.setupRecordWritten = true;
                }
    }
    return outcome;
}

void waitForRestart(const ApplyProgress& progress, const ProtocolOptions& options)
{
    for (int step = 3; step <= LastRestartStep; ++step) {
        progress(step);
        std::this_thread::sleep_for(options.restartStep);
    }
}

// Returns how many interfaces sent the record; 0 when there are none or every one fails.
int sendResetRecord(std::uint32_t destination, const std::u32string& pattern, const ProtocolOptions& options)
{
    const Bytes record = resetRecord(pattern);
    int sent = 0;
    for (const LocalInterface& interface : nonLoopbackInterfaces()) {
        try {
            UdpSocket socket(interface.address, 0, true, false);
            if (socket.sendTo(record, destination, options.configurationPort))
                ++sent;
        } catch (const std::runtime_error&) {
            // An interface that cannot send is passed over, as the others may reach the modules.
        }
    }
    return sent;
}

std::vector<DiscoveredModule> resetAllModules(const ResetProgress& progress, const ProtocolOptions& options)
{
    progress(0, "Resetting VIVED.");
    sendResetRecord(BroadcastAddress, patternText(BroadcastResetPattern), options);
    for (int step = 0; step <= 34; ++step) {
        progress(step, "Reset Stage 1: " + std::to_string(step) + "%...");
        std::this_thread::sleep_for(options.resetStep);
    }
    // Only the first eight pattern characters reach the record, so an identity "ABCDEFGHIJ"
    // becomes the pattern "EABCDEFG".
    for (const DiscoveredModule& module : searchModules(options))
        if (const auto address = parseIPv4(module.ip))
            sendResetRecord(*address, patternText("E" + module.identity), options);
    // Progress jumps from 34 to 45 across the per-module resets; each stage takes 35 steps, 70 s
    // at the default 2000 ms.
    for (int step = 45; step <= 79; ++step) {
        progress(step, "Reset Stage 2: " + std::to_string(step) + "%...");
        std::this_thread::sleep_for(options.resetStep);
    }
    progress(80, "Reset Stage 2: 80%...");
    return searchModules(options);
}

} // namespace KyraxRegistration
