// The server's watcher of StartAllDynamic(callback) looks at the registry
// from its own thread while the application rescans and adds networks on
// its thread, and calls back on its own thread whatever the callback does.
#include "SimulatedNetwork.h"

#include "../frame/CerrCapture.h"

#include "KyraxDynamic.h"
#include "KyraxNetworkVIVED.h"
#include "KyraxNetworks.h"
#include "KyraxServer.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace KyraxLibrary;
using namespace KyraxTest;
namespace fs = std::filesystem;

namespace {

constexpr int Rounds = 3;
constexpr int RescansPerRound = 200;
// Enough networks in the settings file that the watcher's look at them all
// and a rescan's destruction of them all take a while.
constexpr int ConfiguredNetworks = 100;

std::atomic<int> calls{0};
void countCall() { ++calls; }

std::atomic<int> throwingCalls{0};
void throwingCallback()
{
    ++throwingCalls;
    throw std::runtime_error("the application's callback failed");
}

// A per-user settings file of Ethernet networks, as HOME for the test.
class ServerThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = fs::temp_directory_path() / ("kyrax-server-threads-" + std::to_string(::getpid()));
        fs::create_directories(home / ".MarventisMetrology");
        std::ofstream file(home / ".MarventisMetrology" / "kyraxlibrarysettings.xml");
        file << "<?xml version=\"1.0\"?>\n<settings><networks>\n";
        for (int i = 0; i < ConfiguredNetworks; ++i)
            file << "<network controllertype=\"VIVED\"><networkname>configured " << i
                 << "</networkname><address>127.0.0.1</address></network>\n";
        file << "</networks></settings>\n";
        if (const char* previous = std::getenv("HOME"))
            savedHome = previous;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        if (savedHome)
            ::setenv("HOME", savedHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        fs::remove_all(home);
    }

    // Adds a network that looks to the watcher as if it were still
    // collecting (it looks at unconnected networks too, and no start
    // touches an unconnected one), so the watcher goes on waiting.
    static KyraxNetwork* addCollecting(KyraxNetworks& registry)
    {
        auto network = std::make_unique<KyraxNetworkVIVED>(int(registry.Count()), "collecting", "127.0.0.1", 1);
        network->Configuration()->DynamicState = eDynamicState::Reading;
        KyraxNetwork* added = network.get();
        registry.AddNetwork(std::move(network));
        return added;
    }

    // Every network sits at the index it was built with.
    static bool indexed(const KyraxNetworks& registry)
    {
        for (unsigned int i = 0; i < registry.Count(); ++i)
            if (registry.Network(i)->Configuration()->NetworkIndex != int(i))
                return false;
        return true;
    }

    fs::path home;
    std::optional<std::string> savedHome;
};

TEST_F(ServerThreads, RescansAndAddedNetworksWhileTheWatcherWaits)
{
    KyraxServer server;
    KyraxNetworks& registry = *server.Networks();
    calls = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        KyraxNetwork* collecting = addCollecting(registry);
        server.StartAllDynamic(countCall);
        for (int rescan = 0; rescan < RescansPerRound; ++rescan) {
            registry.FindNetworks();
            ASSERT_EQ(registry.Count(), unsigned(ConfiguredNetworks));
            collecting = addCollecting(registry);
            ASSERT_TRUE(indexed(registry));
        }
        collecting->Configuration()->DynamicState = eDynamicState::Complete;
        // Each watcher calls back once: when it saw the last collection end,
        // or earlier if it looked between a rescan and the next addition.
        EXPECT_TRUE(waitUntil([&] { return calls == round + 1; }));
    }
    EXPECT_EQ(calls, Rounds);
}

TEST_F(ServerThreads, ExceptionFromTheCallbackIsCaughtAndReported)
{
    KyraxLibraryTests::CerrCapture captured;
    throwingCalls = 0;
    calls = 0;
    {
        // No networks: the watcher calls back after its first look.
        KyraxServer server;
        server.StartAllDynamic(throwingCallback);
        ASSERT_TRUE(waitUntil([] { return throwingCalls == 1; }));
        // The process goes on, and so does the server: the next watcher
        // calls back too.
        server.StartAllDynamic(countCall);
        ASSERT_TRUE(waitUntil([] { return calls == 1; }));
    } // every watcher is joined here
    EXPECT_EQ(throwingCalls, 1);
    const std::string report = captured.text();
    EXPECT_NE(report.find("StartAllDynamic"), std::string::npos) << report;
    EXPECT_NE(report.find("the application's callback failed"), std::string::npos) << report;
}

} // namespace
