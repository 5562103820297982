#include "KyraxDynamicProcess.h"

#include "KyraxDynamic.h"
#include "NetworkConfiguration.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KyraxLibrary {

namespace {

// The reader signals every change under the queue lock; the decoder still
// looks again after this long, so a missed signal costs a pause, not a hang.
constexpr std::chrono::milliseconds QueueRecheck{10};

// Runs the completion callback. It runs on this library thread, where an
// exception would end the process: it is reported instead, and the network
// stays as the decoder left it (Idle, its collection Complete).
void runCallback(void (*callback)(int), int networkIndex, const std::string& networkName,
                 DynamicCallbackFailures& failures)
{
    std::string failure;
    try {
        callback(networkIndex);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an exception that is not a std::exception";
    }
    const std::string text = "the completion callback of the dynamic collection on network " +
                             std::to_string(networkIndex) + " '" + networkName + "' threw: " + failure;
    failures.record(text);
    std::cerr << "KyraxLibrary: " << text
              << ". The collection is complete and the network idle; catch exceptions in the callback.\n";
}

} // namespace

int DynamicPacketSamples(const unsigned char* packet, std::size_t length, int moduleCount)
{
    if (packet == nullptr || length < DynamicPacketHeaderSize || moduleCount < 0)
        return -1;
    const int samples = packet[DynamicPacketSampleCountOffset] | packet[DynamicPacketSampleCountOffset + 1] << 8;
    const std::size_t bytes = std::size_t(samples) * std::size_t(moduleCount) * DynamicReadingSize;
    if (bytes > length - DynamicPacketHeaderSize)
        return -1;
    return samples;
}

bool DecodeDynamicPacket(const unsigned char* packet, std::size_t length, KyraxDynamicData& data)
{
    const int samples = DynamicPacketSamples(packet, length, data.ModuleCount());
    if (samples < 0)
        return false;
    data.AddRawSamples(packet + DynamicPacketHeaderSize, samples);
    return true;
}

void DynamicThreadProcess(NetworkConfiguration* config, sDynamicMode)
{
    // The data of this collection was installed before the threads started;
    // a callback that starts the next collection replaces it while this
    // thread still runs, so the decoder holds it too.
    const std::shared_ptr<KyraxDynamicData> data = config->Dynamic->SharedDynamicData();
    const std::shared_ptr<DynamicCallbackFailures> failures = config->Dynamic->CallbackFailures();
    std::vector<unsigned char> packet;
    for (;;) {
        {
            std::unique_lock lock(config->QueueLock);
            // The queue is looked at before DynamicFinished: the reader sets
            // it after queueing its last packet.
            while (config->DynamicQueue.empty() && !config->DynamicFinished)
                config->QueueChanged.wait_for(lock, QueueRecheck);
            if (config->DynamicQueue.empty())
                break;
            packet = std::move(config->DynamicQueue.front());
            config->DynamicQueue.pop_front();
        }
        if (!DecodeDynamicPacket(packet.data(), packet.size(), *data)) {
            // Its samples cannot be placed; the ones after it would be out
            // of step. The stream is ended and the collection says why.
            data->RecordCorruptPacket();
            config->DynamicStopRequest = true;
        }
    }
    CleanDynDataQueue(config);
    data->RecordStreamEnd(config->DynamicError);

    config->DynamicState = eDynamicState::Complete;
    config->OperationState = eOperationState::Idle;
    {
        // StopDynamic waits on the same signal for Complete.
        std::lock_guard lock(config->QueueLock);
        config->QueueChanged.notify_all();
    }
    // A network that is going away names an index nobody may use any more.
    void (*callback)(int) = config->DynamicCallback;
    if (callback != nullptr && !config->DynamicAbort)
        // The name is copied first: a report comes after the callback, when
        // the network may be gone.
        runCallback(callback, config->NetworkIndex, config->Text(config->NetworkName), *failures);
    // Nothing of the network may be touched from here on: the callback may
    // have started the next collection, or destroyed the network.
}

bool DynamicDataAvailable(NetworkConfiguration* config)
{
    std::lock_guard lock(config->QueueLock);
    return !config->DynamicQueue.empty();
}

void CleanDynDataQueue(NetworkConfiguration* config)
{
    std::lock_guard lock(config->QueueLock);
    config->DynamicQueue.clear();
}

} // namespace KyraxLibrary
