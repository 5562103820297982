// kyrax vived against the simulator's Ethernet interface module, which answers
// the configuration protocol on a loopback address of its own.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace KyraxCliTest;
namespace fs = std::filesystem;

namespace {

// Addresses no other test program uses, so that programs may run side by side.
constexpr const char* ModuleAddress = "127.0.0.74";
// No module listens at this address, so commands sent here must fail to connect, and the error
// must name the address.
constexpr const char* EmptyAddress = "127.0.0.75";
// The simulator answers at once; the waits only end the listening.
const std::vector<std::string> Quick = {"--wait", "1000", "--format", "json"};

// Plain substring search. An empty part is found at position 0, so it counts as contained in any
// text.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The command is taken by value, so the caller's list stays as it was. For example, args({"vived",
// "probe", ModuleAddress}) gives the three words followed by "--wait", "1000", "--format", "json".
// Passing an explicit second list replaces Quick entirely, so it must carry its own --format.
std::vector<std::string> args(std::vector<std::string> command, const std::vector<std::string>& more = Quick)
{
    command.insert(command.end(), more.begin(), more.end());
    return command;
}

// Each test gets its own simulator built from bench() and started in SetUp, plus a home directory
// whose name holds the process id.
class VivedCommands : public ::testing::Test {
protected:
    // One Ethernet controller answers at ModuleAddress. The identity and type set here are what
    // probe reports as "id" and what --register writes as moduleid and controllertype.
    static kyraxsim::Bench bench()
    {
        kyraxsim::ControllerSpec controller;
        controller.name = "line";
        controller.kind = kyraxsim::ControllerKind::Ethernet;
        controller.address = ModuleAddress;
        controller.port = 10001;  // where the identify command goes
        controller.identity = "VE20000174";
        controller.deviceType = "VIVED";
        return kyraxsim::Bench{{controller}};
    }

    void SetUp() override
    {
        // The simulator member is already built when the fixture is constructed; it only needs
        // starting before the first kyrax run.
        simulator.start();
        // The process id keeps concurrent test programs apart. The remove_all then clears anything
        // left under the same name by an earlier run, so the settings file checked later can only
        // come from this test.
        home = fs::temp_directory_path() / ("kyrax-vived-home-" + std::to_string(::getpid()));
        fs::remove_all(home);
    }
    // Removing the home directory here keeps a registration written by one test from being seen by
    // the next.
    void TearDown() override { fs::remove_all(home); }

    // EXPECT rather than ASSERT lets the caller go on checking fields after a failure. With no
    // rows it returns a default json instead of indexing an empty vector.
    nlohmann::json onlyRow(const Finished& run)
    {
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto rows = parseJsonLines(run.out);
        EXPECT_EQ(rows.size(), 1u) << run.out;
        return rows.empty() ? nlohmann::json() : rows[0];
    }

    // Built from bench() for every test, so state changed by configure never carries over to
    // another test.
    kyraxsim::Simulator simulator{bench()};
    fs::path home;
};

// A freshly started module is in Auto mode, so all three static fields come back as JSON null
// rather than as empty strings.
TEST_F(VivedCommands, ProbeShowsTheModuleAndItsAutomaticAddress)
{
    const auto row = onlyRow(runKyrax(args({"vived", "probe", ModuleAddress})));
    EXPECT_EQ(row["ip"], ModuleAddress);
    EXPECT_EQ(row["mode"], "Auto");
    EXPECT_EQ(row["mac"], "00-20-4A-00-00-4A");
    EXPECT_EQ(row["id"], "VE20000174");
    EXPECT_TRUE(row["static_ip"].is_null());
    EXPECT_TRUE(row["mask"].is_null());
    EXPECT_TRUE(row["gateway"].is_null());
}

// Runs three separate processes in order: a static configure, a CSV probe, then a DHCP configure.
// The probe shows that the static settings stay in the module after the first process has exited.
// The last step brings the module back to Auto and registers it.
TEST_F(VivedCommands, ConfigureStaticThenDhcpChangesWhatTheModuleReports)
{
    const auto fixed = onlyRow(runKyrax(args({"vived", "configure", ModuleAddress, "--static", ModuleAddress, "--mask",
                                              "255.0.0.0", "--gateway", "127.0.0.1", "--yes", "--restart-wait", "0"})));
    EXPECT_EQ(fixed["mode"], "Static");
    EXPECT_EQ(fixed["static_ip"], ModuleAddress);
    EXPECT_EQ(fixed["mask"], "255.0.0.0");
    EXPECT_EQ(fixed["gateway"], "127.0.0.1");

    // Another program asks afterwards, in CSV.
    const Finished probe = runKyrax(args({"vived", "probe", ModuleAddress}, {"--wait", "1500", "--format", "csv"}));
    // ASSERT, so CSV is never parsed from a failed run.
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    const auto records = parseCsvRecords(probe.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("mode"), "Static");
    EXPECT_EQ(records[0].at("mask"), "255.0.0.0");

    // Without --yes the DHCP change still goes through. HOME points at the fixture directory, so
    // --register writes the settings file there and not into the real home.
    const Finished dhcp =
        runKyrax(args({"vived", "configure", ModuleAddress, "--dhcp", "--restart-wait", "0", "--register", "--name",
                       "Line 1"}),
                 {{"HOME", home.string()}});
    const auto automatic = onlyRow(dhcp);
    EXPECT_EQ(automatic["mode"], "Auto");
    EXPECT_TRUE(automatic["static_ip"].is_null());

    // If the file was never written, the stream fails, the text stays empty, and the containment
    // check below fails while printing what was read.
    std::ifstream settings(home / ".MarventisMetrology" / "kyraxlibrarysettings.xml");
    std::ostringstream text;
    text << settings.rdbuf();
    // Matches whitespace and order exactly. The address, MAC and module id must be the same values
    // probe reported earlier for this module.
    EXPECT_TRUE(contains(text.str(), "  <network controllertype=\"VIVED\">\n"
                                     "   <networkname>Line 1</networkname>\n"
                                     "   <address>127.0.0.74</address>\n"
                                     "   <mac>00-20-4A-00-00-4A</mac>\n"
                                     "   <moduleid>VE20000174</moduleid>\n"
                                     "  </network>\n"))
        << text.str();
}

// Channels::TerminalStderr runs the process with stderr as a terminal, where the step messages are
// checked. A restart wait of 300 is used, with an explicit 120-second limit on the run.
TEST_F(VivedCommands, ProgressShowsTheStepsOnATerminal)
{
    const Finished run = runKyrax(args({"vived", "configure", ModuleAddress, "--dhcp", "--restart-wait", "300"}), {},
                                  std::chrono::seconds(120), Channels::TerminalStderr);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "Applying new VIVED configuration")) << run.err;
    EXPECT_TRUE(contains(run.err, "/150")) << run.err;
}

TEST_F(VivedCommands, WrongChoicesAreRefusedBeforeAnythingIsSent)
{
    // The options follow "vived configure <address>". Exit code 2 marks rejected arguments, 1
    // marks a refusal, and message must appear in stderr.
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* message;
    };
    // The octet 300 is out of range, an all-ones mask and a word gateway are rejected, and --dhcp
    // with --static or neither are usage errors. The last case targets the module's own address
    // and is still refused without --yes.
    const Case cases[] = {
        {{"--static", "127.0.0.300", "--mask", "255.0.0.0", "--gateway", "127.0.0.1"}, 2, "Invalid IP address."},
        {{"--static", "127.0.0.74", "--mask", "255.255.255.255", "--gateway", "127.0.0.1"}, 2, "Invalid subnet mask."},
        {{"--static", "127.0.0.74", "--mask", "255.0.0.0", "--gateway", "gateway"}, 2, "Invalid default gateway."},
        {{"--dhcp", "--static", "127.0.0.74"}, 2, "--static"},
        {{}, 2, "--dhcp or --static"},
        // Without --yes and with nobody to ask, a static address is not applied.
        {{"--static", "10.99.99.9", "--mask", "255.255.255.0", "--gateway", "10.99.99.1"}, 1, "add --yes"},
        {{"--static", "127.0.0.74", "--mask", "255.0.0.0", "--gateway", "127.0.0.1"}, 1, "add --yes"},
    };
    // These runs leave out Quick, so no --format is given. Stdout must stay empty whatever the
    // failure.
    for (const Case& c : cases) {
        std::vector<std::string> command = {"vived", "configure", ModuleAddress};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const Finished run = runKyrax(command);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Nothing reached the module.
    const auto row = onlyRow(runKyrax(args({"vived", "probe", ModuleAddress})));
    EXPECT_EQ(row["mode"], "Auto");
}

// configure needs --dhcp to get past argument checking and reach the network. The short --wait of
// 300 keeps the two failed attempts quick.
TEST_F(VivedCommands, AnAddressWithoutAModuleSaysSo)
{
    for (const char* sub : {"probe", "configure"}) {
        std::vector<std::string> command = {"vived", sub, EmptyAddress, "--wait", "300"};
        if (std::string(sub) == "configure")
            command.push_back("--dhcp");
        const Finished run = runKyrax(command);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(contains(run.err, "Failed to connect to device.")) << run.err;
        EXPECT_TRUE(contains(run.err, EmptyAddress)) << run.err;
    }
    // A malformed address is a usage error, exit 2, unlike the exit 1 for an unreachable one.
    const Finished bad = runKyrax({"vived", "probe", "not-an-address"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.err, "not a dotted IPv4 address")) << bad.err;
}

TEST_F(VivedCommands, ResetIsAbortedUnlessConfirmed)
{
    // Without --yes, reset is aborted with exit 1.
    const Finished run = runKyrax({"vived", "reset"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "Reset aborted.")) << run.err;
}

} // namespace
