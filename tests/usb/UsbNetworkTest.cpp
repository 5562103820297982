// A USB interface module behind the simulator's FTDI bridge, the whole way:
// found by FindNetworks, connected, its modules found and read, the bus speed
// changed, a short read and an unplugged bridge survived.
#include "CerrCapture.h"
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxExchange.h"
#include "KyraxModule.h"
#include "KyraxNetworks.h"
#include "KyraxServer.h"
#include "NetworkConfiguration.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace KyraxLibrary;
using namespace KyraxTest;
using KyraxLibraryTests::CerrCapture;
using kyraxsim::ModuleKind;

namespace {

// A DP module whose reading is always `counts`.
kyraxsim::ModuleSpec constantProbe(const std::string& identity, double counts)
{
    kyraxsim::ModuleSpec m = moduleSpec(ModuleKind::DP, identity);
    m.reading = kyraxsim::ReadingSource::constant(counts);
    return m;
}

// A USB controller with the 1234-count probe and an LE module. The tests look both up by these
// identities.
kyraxsim::ControllerSpec twoModules()
{
    return usbController({constantProbe("USBPROBE01", 1234), moduleSpec(ModuleKind::LE, "USBENCODE2")});
}

// Sets an environment variable for the test's life.
class ScopedVariable {
public:
    // Keeps the old value, if there is one, and sets the new one. An unset variable is told apart
    // from an empty one by the optional.
    ScopedVariable(const char* name, const std::string& value) : name(name)
    {
        if (const char* old = std::getenv(name))
            saved = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the saved value, or removes the variable if it had none, so later tests see the
    // environment unchanged.
    ~ScopedVariable()
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object. The callers pass string
    // literals.
    const char* name;
    std::optional<std::string> saved;
};

TEST(UsbNetwork, FindNetworksAppendsTheSimulatedModuleAndItConnects)
{
    // The simulator serves one controller. HOME points at an empty temporary directory, and
    // KYRAX_FTDI_SIM is set to that controller's socket path.
    kyraxsim::Simulator sim(kyraxsim::Bench{{twoModules()}});
    sim.start();
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kyrax-usb-home-XXXXXX";
    const std::string home = ::mkdtemp(pattern);
    {
        const ScopedVariable noSettings("HOME", home);
        const ScopedVariable bridge("KYRAX_FTDI_SIM", sim.controller(0).unixSocketPath());
        KyraxServer server;
        KyraxNetworks* networks = server.Networks();
        networks->FindNetworks();
        // Configured networks of the machine (the system settings file) and
        // real modules plugged in come first: the simulated one is last.
        ASSERT_GE(networks->Count(), 1u);
        KyraxNetwork* usb = networks->Network(networks->Count() - 1);
        EXPECT_EQ(usb->NetworkType(), eNetworkType::USBIM_Mk2);
        EXPECT_EQ(usb->Description(), "USBIM (Unknown)");

        // The description changes from "USBIM (Unknown)" to one carrying the controller ID only
        // once Connect has talked to the controller.
        usb->Connect();
        ASSERT_TRUE(usb->IsConnected());
        EXPECT_EQ(usb->Description(), "USBIM (USBSIM0001)");
        EXPECT_EQ(usb->ControllerID(), "USBSIM0001");
        EXPECT_TRUE(usb->Configuration()->StreamCrc) << "firmware 1.18";

        // Its interface is open now: a second look does not offer it again.
        std::vector<std::unique_ptr<KyraxNetwork>> again;
        // The default driver and waits, as a second search by the program would use.
        FTDICommunications::FindDevices(again);
        for (const auto& network : again)
            EXPECT_NE(network->NetworkType(), eNetworkType::USBIM_Mk2);
        usb->Disconnect();
        EXPECT_FALSE(usb->IsConnected());
    }
    std::filesystem::remove_all(home);
    // The controller was asked its type over the serial line before MPSSE.
    const auto trace = sim.controller(0).trace();
    // True when any trace entry's note contains the text.
    const auto noted = [&](const std::string& text) {
        return std::any_of(trace.begin(), trace.end(),
                           [&](const kyraxsim::TraceEntry& e) { return e.note.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(noted("serial controller get-info"));
    EXPECT_TRUE(noted("usb bit mode 2"));
}

TEST(UsbNetwork, ConnectedModulesAreFoundAndRead)
{
    // A SimulatedNetwork arrives connected; the assertion below relies on that.
    SimulatedNetwork s(twoModules());
    ASSERT_TRUE(s.network->IsConnected());
    // The speeds come out in this order, so the vector comparison checks the order too.
    EXPECT_EQ(s.network->AvailableSpeeds(),
              (std::vector<eNetSpeed>{eNetSpeed::Low, eNetSpeed::UltraHigh, eNetSpeed::High}));
    EXPECT_TRUE(s.network->ReadBurstCapable());
    EXPECT_TRUE(s.network->DynamicCapable());
    EXPECT_EQ(s.network->MaximumAllowableNumberOfModules(), 200);

    s.findModules();
    ASSERT_EQ(s.network->ModuleCount(), 2);
    KyraxModule* probe = s.network->GetModuleByID("USBPROBE01");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->ReadingInCounts(), 1234);
    // 1234 counts give 1234 / 8192 units.
    EXPECT_DOUBLE_EQ(probe->ReadingInUnits(), 1234 / 8192.0);
    // Each reading went out as a USB command block: "L" and the address.
    EXPECT_EQ(payloadsOf(s.controller(), "L"), (std::vector<Bytes>{{'L', 1}, {'L', 1}}));
}

// After each change, the controller's bus speed and every module's speed equal the chosen one,
// compared as ints, and a reading still gives 1234.
TEST(UsbNetwork, SpeedChangeSwitchesTheControllerAndTheModules)
{
    SimulatedNetwork s(twoModules());
    s.findModules();
    for (eNetSpeed speed : {eNetSpeed::UltraHigh, eNetSpeed::High, eNetSpeed::Low}) {
        SCOPED_TRACE(int(speed));
        s.network->setNetSpeed(speed);
        EXPECT_EQ(int(s.controller().busSpeed()), int(speed));
        for (std::size_t i = 0; i < s.controller().moduleCount(); ++i)
            EXPECT_EQ(int(s.controller().module(i).state().speed), int(speed));
        EXPECT_EQ(s.network->GetModuleByID("USBPROBE01")->ReadingInCounts(), 1234);
    }
}

TEST(UsbNetwork, ShortReadFailsOneReadingOnly)
{
    SimulatedNetwork s(twoModules());
    s.findModules();
    KyraxModule* probe = s.network->GetModuleByID("USBPROBE01");
    // Only the next answer is cut to 7 bytes. The reading after it gets a whole answer again.
    s.controller().faults().shortReadNext(7);
    CerrCapture cerr;
    EXPECT_EQ(errorCodeOf([&] { probe->ReadingInCounts(); }), 255);
    EXPECT_EQ(probe->ReadingInCounts(), 1234);
    EXPECT_EQ(cerr.text(), "") << "a short answer is no lost bridge";
}

TEST(UsbNetwork, UnpluggedBridgeIsReportedAndTheNetworkConnectsAgain)
{
    SimulatedNetwork s(twoModules());
    s.findModules();
    KyraxModule* probe = s.network->GetModuleByID("USBPROBE01");
    {
        CerrCapture cerr;
        // Unplugged between a reading command and its answer.
        const unsigned char read[] = {'L', 1};
        ModuleCommand command;
        command.CommandType = eCommandType::AddressedCommand;
        command.Payload = read;
        command.PayloadLength = 2;
        command.ReplyLength = 5;
        {
            // The exchange lock covers only the command and its reply. It is released at the end
            // of the block, before the module reads on its own.
            const auto exchange = LockExchange(s.network->Configuration());
            SendModuleCommand(s.network->Configuration(), command);
            // Unplugged after the command went out, so the reply finds no bridge: status 255 and
            // no bytes.
            s.controller().faults().unplug(true);
            const ModuleCommandReply reply = GetModuleCommandReply(s.network->Configuration(), 'L', false);
            EXPECT_EQ(reply.Status, 255u);
            EXPECT_EQ(reply.Length, 0u);
        }
        EXPECT_EQ(errorCodeOf([&] { probe->ReadingInCounts(); }), 255);
        const std::string text = cerr.text();
        EXPECT_NE(text.find("The USB interface module stopped answering"), std::string::npos) << text;
        // find and rfind agree only when the text appears once, so the second failed reading does
        // not report the loss again.
        EXPECT_EQ(text.find("stopped answering"), text.rfind("stopped answering")) << "said once: " << text;
    }
    {
        // Still unplugged: connecting fails on the standard error stream.
        CerrCapture cerr;
        // Disconnect comes before Connect, so the network tries a new connection while the bridge
        // is still gone.
        s.network->Disconnect();
        s.network->Connect();
        EXPECT_FALSE(s.network->IsConnected());
        EXPECT_NE(cerr.text().find("ResetupDevice"), std::string::npos) << cerr.text();
    }
    // Once plugged back, the modules have to be found again before a reading by identity works.
    s.controller().faults().unplug(false);
    s.network->Connect();
    ASSERT_TRUE(s.network->IsConnected());
    s.findModules();
    EXPECT_EQ(s.network->GetModuleByID("USBPROBE01")->ReadingInCounts(), 1234);
}

} // namespace
