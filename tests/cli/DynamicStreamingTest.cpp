// kyrax dynamic as a long-running collection: rows are written while the
// samples arrive, and a controller that sends packets without readings ends
// its collection on time.
#include "KyraxProcess.h"
#include "ParsedOutput.h"
#include "ServedSerialBench.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

using namespace KyraxCliTest;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> notifying(std::vector<std::string> args)
{
    for (const char* option : {"--method", "notify", "--notify-wait", "1"})
        args.push_back(option);
    return args;
}

// Rows sample by sample, the modules in address order within each, the
// samples numbered from 0 without a gap.
void expectSampleRows(const std::vector<nlohmann::json>& rows, std::size_t modules)
{
    ASSERT_EQ(rows.size() % modules, 0u) << "a sample with readings missing";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i]["sample"], static_cast<int>(i / modules)) << rows[i];
        ASSERT_EQ(rows[i]["address"], static_cast<int>(i % modules + 1)) << rows[i];
        ASSERT_EQ(rows[i]["condition"], "ok") << rows[i];
    }
}

} // namespace

TEST(DynamicStreaming, RowsAreWrittenWhileTheCollectionRuns)
{
    // Ten minutes: the rows can only come from a collection still running.
    KyraxProcess process(notifying({"--simulate", "dynamic", "--network", "eth2", "--modules", "2", "--duration",
                                    "600", "--format", "json"}));
    const bool rowsArrived = process.waitFor(
        [](const std::string& out, const std::string&) { return std::count(out.begin(), out.end(), '\n') >= 200; },
        60s);
    EXPECT_TRUE(rowsArrived);
    process.interrupt();
    const Finished run = process.finish(30s);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_GE(rows.size(), 200u);
    expectSampleRows(rows, 2);
}

namespace {

// The simulator's "ETH2" controller alone, served by the test process on a
// loopback address of its own (the library always connects to port 10001),
// named in a settings file.
class ServedEthernetController : public ::testing::Test {
protected:
    void SetUp() override
    {
        kyraxsim::Bench bench = kyraxsim::defaultBench();
        kyraxsim::ControllerSpec eth2 = bench.controllers.front();
        ASSERT_EQ(eth2.typeCode, "ETH2");
        // Every bit of the process number counts: the program's parts run
        // side by side with process numbers often one apart.
        const unsigned id = unsigned(getpid());
        eth2.address = "127." + std::to_string(80 + ((id >> 16) & 0x7)) + "." + std::to_string((id >> 8) & 0xFF) +
                       "." + std::to_string(id & 0xFF);
        eth2.sequenceReadings = true;
        modules = eth2.modules.size();
        simulator = std::make_unique<kyraxsim::Simulator>(kyraxsim::Bench{{eth2}});
        simulator->start();
        settings = std::make_unique<TemporaryFile>("kyrax-cli-dynamic", simulator->settingsXml());
    }

    Finished run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--settings", settings->path()});
        // Found by a ping: each run finds the modules again.
        return runKyrax(args);
    }

    std::unique_ptr<kyraxsim::Simulator> simulator;
    std::unique_ptr<TemporaryFile> settings;
    std::size_t modules = 0;
};

} // namespace

TEST_F(ServedEthernetController, PacketsWithoutReadingsDoNotHoldTheCollectionBack)
{
    // Sizes whose every sample goes out in one packet, right behind the
    // packets without readings.
    for (const int samples : {5, 40}) {
        SCOPED_TRACE(samples);
        simulator->controller(0).faults().dynamicEmptyPackets(60);
        const Finished result = run({"dynamic", "--samples", std::to_string(samples), "--format", "json"});
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(contains(result.err, "had not ended")) << result.err;
        EXPECT_EQ(simulator->controller(0).dynamicStream().emptyPacketsSent, 60u);
        const auto rows = parseJsonLines(result.out);
        ASSERT_EQ(rows.size(), modules * std::size_t(samples)) << result.err;
        expectSampleRows(rows, modules);
    }
}
