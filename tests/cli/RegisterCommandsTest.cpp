// kyrax register writes the settings file as the registration tool does, and
// the library (through kyrax networks) reads what it wrote.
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

// True when `part` occurs anywhere in `text`.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each test gets its own HOME under the temporary directory, emptied before and after and passed
// to every run, so the program's settings file is written and read there only.
class RegisterCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid keeps concurrent test programs apart, and remove_all clears what an earlier
        // aborted run left.
        home = fs::temp_directory_path() / ("kyrax-register-home-" + std::to_string(::getpid()));
        fs::remove_all(home);
        env = {{"HOME", home.string()}};
    }
    void TearDown() override { fs::remove_all(home); }

    // A timeout is reported with EXPECT, so the test goes on with whatever was collected.
    Finished run(std::vector<std::string> command)
    {
        const Finished finished = runKyrax(command, env);
        EXPECT_FALSE(finished.timedOut);
        return finished;
    }

    // Reads the settings file under the test's HOME whole, as one string.
    std::string settingsText()
    {
        std::ifstream in(home / ".MarventisMetrology" / "kyraxlibrarysettings.xml");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path home;
    std::map<std::string, std::string> env;
};

// Four registrations in one HOME, the last replacing the serial entry, must give this file byte
// for byte. Entries appear as RS232IM, VIVED, WIM rather than in the order they were registered.
// "&" is escaped as &amp;, and the vived entry registered with --no-probe has empty mac and
// moduleid elements.
TEST_F(RegisterCommands, EachKindIsWrittenInItsPlaceAndTheLibraryReadsThem)
{
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"register", "wim", "00:11:22:33:44:55", "--channel", "3", "--name", "Tools"},
             {"register", "vived", "192.0.2.7", "--no-probe", "--name", "Line 2"},
             {"register", "serial", "/dev/ttyUSB9", "--baud", "57600", "--name", "Line <1>"},
             // The same port again replaces its entry.
             {"register", "serial", "/dev/ttyUSB9", "--baud", "9600", "--name", "Line & 1"}}) {
        const Finished finished = run(command);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
    }
    EXPECT_EQ(settingsText(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<settings>\n"
                              " <networks>\n"
                              "  <network controllertype=\"RS232IM\">\n"
                              "   <networkname>Line &amp; 1</networkname>\n"
                              "   <comport>/dev/ttyUSB9</comport>\n"
                              "   <baud>9600</baud>\n"
                              "  </network>\n"
                              "  <network controllertype=\"VIVED\">\n"
                              "   <networkname>Line 2</networkname>\n"
                              "   <address>192.0.2.7</address>\n"
                              "   <mac/>\n"
                              "   <moduleid/>\n"
                              "  </network>\n"
                              "  <network controllertype=\"WIM\">\n"
                              "   <networkname>Tools</networkname>\n"
                              "   <address>00:11:22:33:44:55</address>\n"
                              "   <channel>3</channel>\n"
                              "  </network>\n"
                              " </networks>\n"
                              "</settings>\n");

    // The networks command reads the file back without connecting. Rows come in the file's order
    // with names unescaped, and the vived address gains ":10001", although the file holds only the
    // address.
    const Finished networks = runKyrax({"networks", "--no-connect", "--format", "json"}, env);
    ASSERT_EQ(networks.exitCode, 0) << networks.err;
    const auto rows = parseJsonLines(networks.out);
    ASSERT_EQ(rows.size(), 3u) << networks.out;
    EXPECT_EQ(rows[0]["name"], "Line & 1");
    EXPECT_EQ(rows[1]["name"], "Line 2");
    EXPECT_EQ(rows[1]["address"], "192.0.2.7:10001") << rows[1];
    EXPECT_EQ(rows[2]["name"], "Tools");
}

// A serial port registered without --baud is listed with 115200. Networks are removed by port or
// by address, a second removal of the same port is a usage error, and removing the last one leaves
// an empty <networks/>.
TEST_F(RegisterCommands, ListAndRemove)
{
    ASSERT_EQ(run({"register", "serial", "/dev/ttyUSB9"}).exitCode, 0);
    ASSERT_EQ(run({"register", "wim", "00:11:22:33:44:55", "--channel", "5"}).exitCode, 0);

    const Finished list = run({"register", "list", "--format", "csv"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    const auto records = parseCsvRecords(list.out);
    ASSERT_EQ(records.size(), 2u) << list.out;
    EXPECT_EQ(records[0].at("type"), "RS232IM");
    EXPECT_EQ(records[0].at("baud"), "115200");
    EXPECT_EQ(records[1].at("type"), "WIM");
    EXPECT_EQ(records[1].at("channel"), "5");

    const Finished removed = run({"register", "remove", "/dev/ttyUSB9", "--format", "json"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(parseJsonLines(removed.out).size(), 1u);
    EXPECT_FALSE(contains(settingsText(), "ttyUSB9"));

    const Finished unknown = run({"register", "remove", "/dev/ttyUSB9"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(contains(unknown.err, "no network is registered on /dev/ttyUSB9")) << unknown.err;

    ASSERT_EQ(run({"register", "remove", "00:11:22:33:44:55"}).exitCode, 0);
    EXPECT_TRUE(contains(settingsText(), " <networks/>\n"));
}

// Each command is refused with exit 2 and names the value at fault. Since none succeeds, the
// settings file must not exist afterwards.
TEST_F(RegisterCommands, RefusedChoices)
{
    struct Case {
        std::vector<std::string> command;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"register", "serial", "/dev/ttyUSB9", "--baud", "12345"}, 2, "12345"},
        {{"register", "serial", "/dev/ttyUSB9", "--baud", "Not Registered"}, 2, "Not Registered"},
        {{"register", "vived", "192.0.2"}, 2, "not a dotted IPv4 address"},
        {{"register", "wim", "00:11:22:33:44:55", "--channel", "0"}, 2, "--channel"},
    };
    for (const Case& c : cases) {
        const Finished finished = run(c.command);
        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.err;
        EXPECT_TRUE(contains(finished.err, c.message)) << finished.err;
    }
    EXPECT_FALSE(fs::exists(home / ".MarventisMetrology" / "kyraxlibrarysettings.xml"));
}

// When the existing file is not well-formed XML, register exits 1 and leaves the file exactly as
// it was.
TEST_F(RegisterCommands, AMalformedFileIsNotReplaced)
{
    fs::create_directories(home / ".MarventisMetrology");
    std::ofstream(home / ".MarventisMetrology" / "kyraxlibrarysettings.xml") << "<settings><networks>";
    const Finished finished = run({"register", "serial", "/dev/ttyUSB9"});
    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_TRUE(contains(finished.err, "not well-formed XML")) << finished.err;
    EXPECT_EQ(settingsText(), "<settings><networks>");
}

// Without --no-probe, register looks the address up on the network and reports the MAC and
// identity it finds. An address where nothing answers exits 1, and the message mentions
// --no-probe.
TEST_F(RegisterCommands, AnEthernetModuleIsLookedUpForItsMacAndIdentity)
{
    kyraxsim::ControllerSpec controller;
    controller.name = "line";
    controller.address = "127.0.0.76";  // used by no other test program
    controller.port = 10001;
    controller.identity = "VE20000176";
    // The simulator lives to the end of the test, so it is serving during both runs.
    kyraxsim::Simulator simulator(kyraxsim::Bench{{controller}});
    simulator.start();

    const Finished finished = run({"register", "vived", "127.0.0.76", "--wait", "1500", "--format", "json"});
    ASSERT_EQ(finished.exitCode, 0) << finished.err;
    const auto rows = parseJsonLines(finished.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["mac"], "00-20-4A-00-00-4C");
    EXPECT_EQ(rows[0]["module_id"], "VE20000176");

    const Finished absent = run({"register", "vived", "127.0.0.77", "--wait", "300"});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_TRUE(contains(absent.err, "--no-probe")) << absent.err;
}

} // namespace
