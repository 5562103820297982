// One running dynamic collection: the stream reader and the decoder
// threads, the packet queue between them and the stream flags of the
// connection record, for any controller whose transport supplies a
// DynamicStreamSource.
//
// How the two threads work together:
// - The session's start sets DynamicRunning, clears DynamicStopRequest,
//   DynamicFinished, DynamicError and DynamicAbort, stores DynamicMode and
//   starts the reader (ReadDynamicStream) and the decoder.
// - The reader holds ExchangeLock for the whole stream and queues each
//   packet with readings; see ReadDynamicStream for how the stream ends.
// - The decoder sleeps while the queue is empty, decodes each packet into
//   the collection's data, and once the reader has finished and the queue is
//   empty records the stream's end status in the data, stores Complete,
//   returns the network to Idle, signals the collection's completion and
//   calls DynamicCallback (not when the network is going away); an exception
//   from the callback is reported (KyraxDynamic::LastCallbackError) instead
//   of ending the process. A corrupt packet is recorded in the data
//   (CollectionStatus() CORRUPT_PACKET_ERR) and asks the reader to stop the
//   stream.
// - StopDynamic sets DynamicStopRequest and waits for the completion; the
//   network's teardown sets DynamicAbort and DynamicStopRequest. Either then
//   destroys the session, which joins both threads.
// The threads are named "kyrax-reader" and "kyrax-decoder".
#pragma once

#include "DynamicStreamSource.h"
#include "KyraxDynamicMode.h"
#include "detail/DynamicPacketQueue.h"
#include "detail/DynamicStreamReader.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace KyraxLibrary {
struct NetworkConfiguration;
class KyraxDynamicData;
class DynamicCallbackFailures;
} // namespace KyraxLibrary

namespace KyraxLibrary::detail {

// What the decoder works for; all of it outlives the session.
struct DynamicCollectionTarget {
    // The collection's data. A callback that starts the next collection
    // replaces the network's data while this decoder still runs, so the
    // decoder holds its own.
    std::shared_ptr<KyraxDynamicData> data;
    std::shared_ptr<DynamicCallbackFailures> failures;
    // Signalled, under completionLock, once the collection is Complete.
    std::mutex& completionLock;
    std::condition_variable& completionChanged;
};

class DynamicStreamSession {
public:
    // Starts both threads. When the decoder cannot start, the reader is
    // aborted and joined before the failure is thrown.
    DynamicStreamSession(NetworkConfiguration* config, std::unique_ptr<DynamicStreamSource> source,
                         const sDynamicMode& mode, DynamicCollectionTarget target, StreamStopLimits limits = {});
    // Joins both threads: set DynamicStopRequest or DynamicAbort first, or
    // wait for the completion, or this waits for the controller.
    ~DynamicStreamSession();
    DynamicStreamSession(const DynamicStreamSession&) = delete;
    DynamicStreamSession& operator=(const DynamicStreamSession&) = delete;

    // Whether the calling thread is this session's decoder (its completion
    // callback), which cannot join itself.
    bool DecodesOnThisThread() const;
    // For a session destroyed from its own completion callback: joins the
    // reader (it has finished) and lets the decoder end on its own; it
    // touches nothing of the session after the callback returns.
    void ReleaseDecoder();
    // Makes a waiting decoder look at the flags again.
    void Wake() { queue.Wake(); }

private:
    void decode();

    NetworkConfiguration* config;
    std::unique_ptr<DynamicStreamSource> source;
    DynamicCollectionTarget target;
    DynamicPacketQueue queue;
    std::thread reader;
    std::thread decoder;
};

} // namespace KyraxLibrary::detail
