// The whole way a caller goes: a server, the settings file naming the
// controllers, the networks found and connected, modules discovered, and a
// reading in units of measure.
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "KyraxServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

// Points HOME at a fresh directory for the test's life.
class TemporaryHome {
public:
    TemporaryHome()
    {
        if (const char* home = std::getenv("HOME"))
            saved = home;
        char pattern[] = "/tmp/kyrax-home-XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("HOME", dir.c_str(), 1);
    }
    ~TemporaryHome()
    {
        if (saved)
            ::setenv("HOME", saved->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::filesystem::remove_all(dir);
    }
    void writeSettings(const std::string& xml) const
    {
        const std::filesystem::path folder = std::filesystem::path(dir) / ".MarventisMetrology";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "kyraxlibrarysettings.xml") << xml;
    }

private:
    std::optional<std::string> saved;
    std::string dir;
};

kyraxsim::ModuleSpec probeAt(const std::string& identity, double counts)
{
    kyraxsim::ModuleSpec m = moduleSpec(ModuleKind::DP, identity);
    m.reading = kyraxsim::ReadingSource::constant(counts);
    return m;
}

TEST(FullPath, ServerSettingsFileNetworksDiscoveryAndReadings)
{
    // Settings files name Ethernet controllers by address alone (port 10001):
    // the bench's takes an address of the loopback range no other test uses.
    kyraxsim::ControllerSpec ethernet = ethernetController({probeAt("FULLETH001", 4096)});
    ethernet.address = "127.0.83.17";
    ethernet.port = 10001;
    ethernet.modules[0].notifyAtStart = true;
    kyraxsim::ControllerSpec serial = serialController({probeAt("FULLSER001", -2048), probeAt("FULLSER002", 8192)});
    kyraxsim::Simulator sim(kyraxsim::Bench{{ethernet, serial}});
    sim.start();
    TemporaryHome home;
    home.writeSettings(sim.settingsXml());

    KyraxServer server;
    KyraxNetworks* networks = server.Networks();
    networks->FindNetworks();
    ASSERT_EQ(networks->Count(), 2u);
    networks->ConnectAll();
    KyraxNetwork* overEthernet = networks->Network(0);
    KyraxNetwork* overSerial = networks->Network(1);
    ASSERT_TRUE(overEthernet->IsConnected());
    ASSERT_TRUE(overSerial->IsConnected());
    EXPECT_EQ(overEthernet->NetworkName(), "eth");
    EXPECT_EQ(overSerial->NetworkName(), "serial");

    // The Ethernet network's probe announces itself.
    overEthernet->BeginNotifying();
    ASSERT_TRUE(waitUntil([&] { return !overEthernet->Notifying(); }));
    ASSERT_EQ(overEthernet->ModuleCount(), 1);
    EXPECT_EQ(overEthernet->GetModule(0)->ModuleID(), "FULLETH001");
    // 8192 counts per millimetre.
    EXPECT_DOUBLE_EQ(overEthernet->GetModule(0)->ReadingInUnits(), 0.5);
    EXPECT_EQ(overEthernet->GetModule(0)->UnitsOfMeasure(), "mm");

    // The serial network's probes are pinged.
    EXPECT_EQ(overSerial->Ping(), 2);
    KyraxModule* first = overSerial->GetModuleByID("FULLSER001");
    KyraxModule* second = overSerial->GetModuleByID("FULLSER002");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->ReadingInCounts(), -2048);
    EXPECT_DOUBLE_EQ(first->ReadingInUnits(), -0.25);
    EXPECT_DOUBLE_EQ(second->ReadingInUnits(), 1.0);

    networks->DisconnectAll();
    EXPECT_EQ(overSerial->ModuleCount(), 0);
}

} // namespace
