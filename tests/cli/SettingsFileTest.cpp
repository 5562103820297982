// kyrax --settings FILE against a serial controller that the test process
// serves on a pseudo-terminal: the settings path, reading conditions, a
// controller that stays silent, and Ctrl-C during a notify.
#include "KyraxProcess.h"
#include "ParsedOutput.h"
#include "ServedSerialBench.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace KyraxCliTest;
using namespace std::chrono_literals;

namespace {

// Plain substring test; an empty part is always found.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// serve must run before controller() or settingsPath is used; tests that never call it build their
// own settings files instead.
class SettingsFile : public ::testing::Test {
protected:
    void serve(bool announce)
    {
        simulator = std::make_unique<kyraxsim::Simulator>(serialProbeBench(4, announce));
        simulator->start();
        // The fixture owns the file, so its path stays valid for every kyrax run in the test and
        // is removed afterwards.
        settings = std::make_unique<TemporaryFile>("kyrax-cli-settings", simulator->settingsXml());
        settingsPath = settings->path();
    }

    // Index 0 is the bench's only controller.
    kyraxsim::ControllerHandle controller() { return simulator->controller(0); }

    std::unique_ptr<kyraxsim::Simulator> simulator;
    std::unique_ptr<TemporaryFile> settings;
    std::string settingsPath;
};

TEST_F(SettingsFile, NetworksComeFromTheNamedFileOnly)
{
    // Pointing HOME at a directory that does not exist means any network listed must come from the
    // named file.
    serve(true);
    // A per-user settings file that must not be read.
    const Finished run = runKyrax({"--settings", settingsPath, "networks", "--format", "json"},
                                  {{"HOME", "/nonexistent-home"}});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto networks = parseJsonLines(run.out);
    ASSERT_EQ(networks.size(), 1u) << run.out;
    EXPECT_EQ(networks[0]["name"], "line 4");
    EXPECT_EQ(networks[0]["state"], "connected");
    EXPECT_EQ(networks[0]["controller"], "RS23200401");
    // 16 matches the bench's module limit text "L16".
    EXPECT_EQ(networks[0]["max_modules"], 16);
}

// A well-formed file with a non-numeric baud fails with status 1, while a file that cannot be
// opened fails with status 2; both give exactly one line on standard error.
TEST_F(SettingsFile, MissingFileAndUnreadableNumberAreOneLineEach)
{
    const TemporaryFile bad("kyrax-cli-settings-bad", "<settings><networks><network controllertype=\"RS232IM\">"
                                                      "<baud>fast</baud></network></networks></settings>");
    const struct {
        std::string path;
        int exitCode;
        const char* message;
    } cases[] = {
        {bad.path(), 1, "reading the settings file /tmp/kyrax-cli-settings-bad-"},
        {"/nonexistent/settings.xml", 2, "cannot read the settings file /nonexistent/settings.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Finished run = runKyrax({"--settings", c.path, "networks"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        const auto errors = lines(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_TRUE(contains(errors[0], c.message)) << errors[0];
    }
}

// The scripted probe K3DP000402 steps through 250 counts, under range, over range and module error
// 7, so four samples at rate 50 yield one row per step in that order.
TEST_F(SettingsFile, ReadingsReportRangeConditionsAndModuleErrors)
{
    serve(true);
    const Finished run =
        runKyrax({"--settings", settingsPath, "read", "--method", "notify", "--notify-wait", "1", "--module",
                  "K3DP000402", "--counts", "--count", "4", "--rate", "50", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    // A reading that failed makes the exit status 1.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.out;
    const struct {
        const char* condition;
        bool hasReading;
        const char* errorPart;
    } expected[] = {
        {"ok", true, nullptr},
        {"UnderRange", true, "UnderRange (8466, 0x2112)"},
        {"OverRange", true, "OverRange (8467, 0x2113)"},
        {"WRONG_MODE", false, "WRONG_MODE (8455, 0x2107)"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].condition);
        EXPECT_EQ(rows[i]["condition"], expected[i].condition);
        EXPECT_EQ(rows[i]["reading"].is_number_integer(), expected[i].hasReading) << rows[i];
        if (expected[i].errorPart) {
            EXPECT_TRUE(contains(rows[i]["error"].get<std::string>(), expected[i].errorPart)) << rows[i];
        } else {
            EXPECT_TRUE(rows[i]["error"].is_null()) << rows[i];
        }
    }
    EXPECT_EQ(rows[0]["reading"], 250);
    // The under-range row reports a reading of 0.
    EXPECT_EQ(rows[1]["reading"], 0);
}

TEST_F(SettingsFile, SilentControllerIsOneClearFailure)
{
    serve(true);
    // From here the controller answers nothing, so both commands must fail at connecting rather
    // than hang.
    controller().faults().dropNextAnswers(1000000);
    const struct {
        const char* command;
        int exitCode;
    } cases[] = {{"networks", 1}, {"scan", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Finished run = runKyrax({"--settings", settingsPath, c.command});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode);
        const auto errors = lines(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        // The message names the network by index and name, and says it did not connect.
        EXPECT_TRUE(contains(errors[0], "kyrax: network 0 'line 4' at ")) << errors[0];
        EXPECT_TRUE(contains(errors[0], "did not connect")) << errors[0];
    }
}

TEST_F(SettingsFile, CtrlCEndsAWaitingNotifyAndResetsTheBus)
{
    // No probe announces itself, so the notify keeps waiting; its 600 s wait outlasts the 60 s
    // this test allows.
    serve(false);
    KyraxProcess process({"--settings", settingsPath, "--verbose", "scan", "--method", "notify", "--notify-wait",
                          "600"});
    // Notify requests ('N' = 0x4E) go out while nobody announces.
    const bool notifying = process.waitFor(
        [](const std::string&, const std::string& err) { return err.find("> 4E 00") != std::string::npos; }, 60s);
    EXPECT_TRUE(notifying);
    // Clearing the trace first leaves only the frames sent after the interrupt.
    controller().clearTrace();
    process.interrupt();
    const Finished run = process.finish(30s);
    ASSERT_FALSE(run.timedOut);
    // 130 is the exit status expected after an interrupt.
    EXPECT_EQ(run.exitCode, 130) << run.err;
    // After the interrupt the host still ended its notify and reset the bus
    // on the way out.
    const auto trace = controller().trace();
    // rfind with position 0 is a starts-with test on the trace note of each frame the controller
    // received.
    const bool resetSeen = std::any_of(trace.begin(), trace.end(), [](const kyraxsim::TraceEntry& entry) {
        return entry.direction == kyraxsim::TraceEntry::Direction::Received &&
               entry.note.rfind("broadcast 'R'", 0) == 0;
    });
    EXPECT_TRUE(resetSeen) << trace.size() << " frames after the interrupt";
    // Standard output may hold at most one line, such as a header, and no results.
    EXPECT_TRUE(run.out.empty() || lines(run.out).size() == 1u) << run.out;
}

// Five unusable files times three commands makes fifteen runs, each expected to end with status 2
// and a single line that names the file and the problem.
TEST_F(SettingsFile, AFileThatCannotBeUsedIsNamedWithWhatIsWrongInEveryCommand)
{
    const TemporaryFile truncated("kyrax-cli-settings-truncated",
                                  "<settings>\n<networks>\n<network controllertype=\"RS232IM\">\n<comport>/dev/tt");
    const char executable[] = {'\x7f', 'E', 'L', 'F', '\x02', '\x01', '\x01', '\0', '\0', '\0', '\xff', '\xfe'};
    const TemporaryFile binary("kyrax-cli-settings-binary", std::string(executable, sizeof executable));
    const TemporaryFile empty("kyrax-cli-settings-empty", "<settings><networks/></settings>\n");
    const struct {
        std::string path;
        const char* said;
    } files[] = {
        // Well-formed without a network: the same mistake for every command.
        {empty.path(), "no networks are configured in "},
        {truncated.path(), "is not well-formed XML at line 4: "},
        {binary.path(), "is not well-formed XML at line 1: "},
        {"/tmp", "is not a file but a directory"},
        {"/nonexistent/settings.xml", "cannot read the settings file /nonexistent/settings.xml: No such file"},
    };
    for (const auto& file : files) {
        for (const char* command : {"networks", "scan", "read"}) {
            SCOPED_TRACE(file.path + " " + command);
            const Finished run = runKyrax({"--settings", file.path, command});
            ASSERT_FALSE(run.timedOut);
            EXPECT_EQ(run.exitCode, 2);
            // One line of the tool's, nothing of the XML parser's own.
            const auto errors = lines(run.err);
            ASSERT_EQ(errors.size(), 1u) << run.err;
            EXPECT_EQ(errors[0].rfind("kyrax: ", 0), 0u) << errors[0];
            EXPECT_TRUE(contains(errors[0], file.path)) << errors[0];
            EXPECT_TRUE(contains(errors[0], file.said)) << errors[0];
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
    }
}

// The port 10001 in the expected message is absent from the file, so kyrax supplies it for this
// controller type.
TEST_F(SettingsFile, ARefusedConnectionNamesTheNetworkAndTheSystemsWords)
{
    // Nothing listens on this loopback address, so the connection is refused
    // at once.
    const TemporaryFile unreachable("kyrax-cli-settings-refused",
                                    "<settings><networks><network controllertype=\"VIVED\">"
                                    "<networkname>bench</networkname><address>127.0.0.251</address>"
                                    "</network></networks></settings>");
    for (const char* command : {"networks", "scan"}) {
        SCOPED_TRACE(command);
        const Finished run = runKyrax({"--settings", unreachable.path(), command});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        const auto errors = lines(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        // The line must begin with the tool's own prefix naming network 0 'bench' and its address.
        EXPECT_EQ(errors[0].rfind("kyrax: network 0 'bench' at 127.0.0.251:10001 did not connect: ", 0), 0u)
            << errors[0];
        // The library's own text stays, with what its number means.
        EXPECT_TRUE(contains(errors[0], "Unable to connect to ethim 111 (Connection refused)")) << errors[0];
    }
}

// At rate 20 the grid has a period of 50 ms, so every reported time times 20 must be a whole
// number.
TEST_F(SettingsFile, AStalledReadingSkipsTheMissedSlotsOfTheRate)
{
    serve(true);
    KyraxProcess process({"--settings", settingsPath, "read", "--method", "notify", "--notify-wait", "1", "--module",
                          "K3DP000401", "--counts", "--count", "8", "--rate", "20", "--format", "json"});
    // Waiting for the first complete row makes sure the delay hits a reading in progress, not the
    // connect.
    const bool reading = process.waitFor(
        [](const std::string& out, const std::string&) { return out.find('\n') != std::string::npos; }, 60s);
    ASSERT_TRUE(reading);
    // One answer of the next readings comes over six periods late.
    controller().faults().delayNext(330);
    const Finished run = process.finish(60s);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 8u) << run.out;
    double previous = -1.0;
    double longestGap = 0.0;
    for (const auto& row : rows) {
        const double time = row["time"].get<double>();
        // Every sample on the grid of 50 ms, none twice.
        const double periods = time * 20.0;
        // A time within 1e-6 of a whole number of periods counts as on the grid.
        EXPECT_NEAR(periods, std::round(periods), 1e-6) << row;
        // Strictly increasing times mean no slot is reported twice.
        EXPECT_GT(time, previous) << row;
        longestGap = std::max(longestGap, time - previous);
        previous = time;
    }
    // The stall shows as slots left out, not as samples taken late.
    EXPECT_GE(longestGap, 0.3) << run.out;
}

} // namespace
