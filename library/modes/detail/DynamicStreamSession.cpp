#include "detail/DynamicStreamSession.h"
#include "KyraxProblemReport.h"

#include "KyraxDynamic.h"
#include "KyraxDynamicProcess.h"
#include "NetworkConfiguration.h"

#include <pthread.h>

#include <exception>
#include <string>
#include <utility>

namespace KyraxLibrary::detail {

namespace {

// Runs the completion callback. It runs on a library thread, where an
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
    KyraxProblem problem;
    problem.NetworkIndex = networkIndex;
    problem.NetworkName = networkName;
    problem.Text = "KyraxLibrary: " + text +
                   ". The collection is complete and the network idle; catch exceptions in the callback.";
    ReportProblem(std::move(problem));
}

} // namespace

DynamicStreamSession::DynamicStreamSession(NetworkConfiguration* network,
                                           std::unique_ptr<DynamicStreamSource> stream, const sDynamicMode& mode,
                                           DynamicCollectionTarget collection, StreamStopLimits limits)
    : config(network), source(std::move(stream)), target(std::move(collection))
{
    config->DynamicRunning = true;
    config->DynamicStopRequest = false;
    config->DynamicFinished = false;
    config->DynamicError = 0;
    config->DynamicAbort = false;
    config->DynamicMode = mode;
    reader = std::thread(ReadDynamicStream, config, std::ref(*source), std::ref(queue), mode, limits);
    try {
        decoder = std::thread(&DynamicStreamSession::decode, this);
    } catch (...) {
        // Without its decoder the collection cannot complete: the stream
        // ends before the failure reaches the caller.
        config->DynamicAbort = true;
        reader.join();
        throw;
    }
    // Named for whoever looks at the process's threads (top -H, a debugger,
    // the stream benchmark).
    ::pthread_setname_np(reader.native_handle(), "kyrax-reader");
    ::pthread_setname_np(decoder.native_handle(), "kyrax-decoder");
}

DynamicStreamSession::~DynamicStreamSession()
{
    if (reader.joinable())
        reader.join();
    if (decoder.joinable())
        decoder.join();
}

bool DynamicStreamSession::DecodesOnThisThread() const { return decoder.get_id() == std::this_thread::get_id(); }

void DynamicStreamSession::ReleaseDecoder()
{
    if (reader.joinable())
        reader.join();
    if (decoder.joinable())
        decoder.detach();
}

void DynamicStreamSession::decode()
{
    // Copied: a callback may destroy the session, or start the next one.
    const std::shared_ptr<KyraxDynamicData> data = target.data;
    const std::shared_ptr<DynamicCallbackFailures> failures = target.failures;
    NetworkConfiguration* const network = config;

    DynamicPacketQueue::Packet packet;
    while (queue.Pop(packet, network->DynamicFinished)) {
        if (!DecodeDynamicPacket(packet.data(), packet.size(), *data)) {
            // Its samples cannot be placed; the ones after it would be out
            // of step. The stream is ended and the collection says why.
            data->RecordCorruptPacket();
            network->DynamicStopRequest = true;
        }
    }
    data->RecordStreamEnd(network->DynamicError);

    network->DynamicState = eDynamicState::Complete;
    network->OperationState = eOperationState::Idle;
    {
        std::lock_guard lock(target.completionLock);
    }
    target.completionChanged.notify_all();
    // A network that is going away names an index nobody may use any more.
    void (*callback)(int) = network->DynamicCallback;
    if (callback != nullptr && !network->DynamicAbort)
        // The name is copied first: a report comes after the callback, when
        // the network may be gone.
        runCallback(callback, network->NetworkIndex, network->Text(network->NetworkName), *failures);
    // Nothing of the network or the session may be touched from here on:
    // the callback may have started the next collection, or destroyed the
    // network.
}

} // namespace KyraxLibrary::detail
