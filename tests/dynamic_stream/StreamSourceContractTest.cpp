// The stream reader against a source that answers from a script, as any
// controller's stream may (a polled one included): what each answer does to
// the stream, and in which order the reader calls the source.
#include "NetworkConfiguration.h"
#include "detail/DynamicPacketQueue.h"
#include "detail/DynamicStreamReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace KyraxLibrary;
using namespace KyraxLibrary::detail;
using namespace std::chrono_literals;

namespace {

using Kind = StreamFetch::Kind;

// One answer of the script. RequestStop is not an answer: the source asks
// for a stop, as StopDynamic would, and reports progress.
struct Step {
    Kind kind;
    int status = 0;
    unsigned char tag = 0;
    bool requestStop = false;
};

Step packet(unsigned char tag, int status = 0) { return {Kind::Packet, status, tag}; }
Step ended(int status) { return {Kind::Ended, status}; }
Step requestStop() { return {Kind::Pending, 0, 0, true}; }

class ScriptedSource : public DynamicStreamSource {
public:
    ScriptedSource(NetworkConfiguration& network, std::vector<Step> steps) : config(network), script(std::move(steps)) {}

    void SendStart(const sDynamicMode&) override { calls += "start "; }
    StreamFetch NextPacket(std::chrono::steady_clock::time_point deadline) override
    {
        StreamFetch fetch;
        if (next == script.size()) {
            // The script is over: the controller says nothing more, and the
            // caller stops the collection, so that a stream the script
            // failed to end still ends within the limits.
            config.DynamicStopRequest = true;
            std::this_thread::sleep_until(deadline);
            return fetch;
        }
        const Step step = script[next++];
        if (step.requestStop)
            config.DynamicStopRequest = true;
        fetch.kind = step.kind;
        fetch.status = step.status;
        if (step.kind == Kind::Packet)
            fetch.packet = {step.tag, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        return fetch;
    }
    void SendStop(StreamStopMoment moment) override
    {
        calls += moment == StreamStopMoment::WhileStreaming ? "stop-while " : "stop-after ";
    }
    void DropLeftovers() override { calls += "drop"; }

    std::string calls;

private:
    NetworkConfiguration& config;
    std::vector<Step> script;
    std::size_t next = 0;
};

struct ContractCase {
    const char* name;
    std::vector<Step> script;
    std::vector<unsigned> queuedTags;
    int error;
    std::string calls;
};

class StreamSourceContract : public testing::TestWithParam<ContractCase> {};

TEST_P(StreamSourceContract, EachAnswerEndsOrFeedsTheStreamAsItSays)
{
    NetworkConfiguration config;
    config.DynamicRunning = true;
    config.DynamicStopRequest = false;
    config.DynamicFinished = false;
    DynamicPacketQueue queue;
    ScriptedSource source(config, GetParam().script);
    // Short: a controller silent after the stop is given up without the
    // test waiting out the controller's real limit.
    StreamStopLimits limits;
    limits.silence = 100ms;
    limits.streaming = 1s;

    std::thread reader(ReadDynamicStream, &config, std::ref(source), std::ref(queue), sDynamicMode{}, limits);
    // Every stream ends, at the latest through the limits once the script is
    // over; the join is bounded by them.
    reader.join();

    std::vector<unsigned> tags;
    DynamicPacketQueue::Packet taken;
    while (queue.Pop(taken, config.DynamicFinished))
        tags.push_back(taken[0]);
    EXPECT_TRUE(config.DynamicFinished);
    EXPECT_FALSE(config.DynamicRunning);
    EXPECT_EQ(tags, GetParam().queuedTags);
    EXPECT_EQ(config.DynamicError, GetParam().error);
    EXPECT_EQ(source.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StreamSourceContract,
    testing::Values(
        // A polled controller's packet that stays corrupt after its re-polls.
        ContractCase{"EndedKeepsWhatCameBefore", {packet(1), {Kind::Pending}, ended(243), packet(2)}, {1}, 243,
                     "start stop-after drop"},
        ContractCase{"PacketWithFinalStatusIsKept", {packet(1), packet(2, 242), packet(3)}, {1, 2}, 242,
                     "start stop-after drop"},
        ContractCase{"ConnectionLostEndsWithTimeout", {packet(1), {Kind::ConnectionLost}, packet(2)}, {1}, 255,
                     "start stop-after drop"},
        ContractCase{"StopRequestReadsOnToTheLastPacket",
                     {packet(1), requestStop(), packet(2), {Kind::Silent}, packet(3, 242)}, {1, 2, 3}, 242,
                     "start stop-while stop-after drop"},
        ContractCase{"SilentAfterStopEndsWithTimeout", {packet(1), requestStop()}, {1}, 255,
                     "start stop-while stop-after drop"}),
    [](const testing::TestParamInfo<ContractCase>& info) { return info.param.name; });

} // namespace
