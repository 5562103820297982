// kyrax --simulate: every command against the built-in bench, its output read
// back as a script would, and its failures.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace KyraxCliTest;
using namespace std::chrono_literals;

namespace {

// Plain substring test; an empty part is always found.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The built-in bench has four networks whose index follows the order eth2, ethi, rs232, usb.
TEST(Simulate, NetworksAreListedConnectedInJsonAndTable)
{
    const Finished json = runKyrax({"--simulate", "networks", "--format", "json"});
    ASSERT_FALSE(json.timedOut);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const auto networks = parseJsonLines(json.out);
    ASSERT_EQ(networks.size(), 4u) << json.out;
    const char* names[] = {"eth2", "ethi", "rs232", "usb"};
    for (std::size_t i = 0; i < networks.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(networks[i]["index"], static_cast<int>(i));
        EXPECT_EQ(networks[i]["name"], names[i]);
        EXPECT_EQ(networks[i]["state"], "connected");
        EXPECT_TRUE(networks[i]["controller"].is_string());
        EXPECT_TRUE(networks[i]["max_modules"].is_number_integer());
        EXPECT_TRUE(networks[i]["speeds"].is_array());
        EXPECT_TRUE(networks[i]["problem"].is_null());
    }
    EXPECT_EQ(networks[2]["type"], "RS232IM_Mk2");
    EXPECT_EQ(networks[3]["type"], "USBIM_Mk2");
    // Piped, the progress line stays away.
    EXPECT_TRUE(json.err.empty()) << json.err;

    // --no-connect makes the table a header plus one "not connected" row per network, five lines
    // in all.
    const Finished table = runKyrax({"--simulate", "networks", "--no-connect"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    const auto rows = lines(table.out);
    ASSERT_EQ(rows.size(), 5u) << table.out;
    EXPECT_EQ(rows[0].rfind("INDEX", 0), 0u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(contains(rows[i], names[i - 1])) << rows[i];
        EXPECT_TRUE(contains(rows[i], "not connected")) << rows[i];
    }
}

// The seven eth2 modules each appear exactly once; index counts from 0 in output order and address
// is index plus 1, so row 0 has address 1.
TEST(Simulate, ScanDescribesEveryModuleOfTheChosenNetworkInCsv)
{
    const Finished run = runKyrax({"--simulate", "scan", "--network", "eth2", "--format", "csv"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto modules = parseCsvRecords(run.out);
    // Ping finds modules in slot order, so addresses follow the slots, not
    // the bench; they are dense from 1 in list order.
    const std::map<std::string, std::string> kinds = {{"K3DP000101", "DP"},  {"K3LE000102", "LE"},
                                                      {"K3EI000103", "EIM"}, {"K3D2000104", "DIO2"},
                                                      {"K3AG000105", "AGM"}, {"K3LA000106", "LTA"},
                                                      {"K3LH000107", "LTH"}};
    ASSERT_EQ(modules.size(), kinds.size()) << run.out;
    // Collecting identities in a set catches a module listed twice, which the size check at the
    // end would reveal.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string identity = modules[i].at("identity");
        SCOPED_TRACE(identity);
        ASSERT_EQ(kinds.count(identity), 1u);
        seen.insert(identity);
        EXPECT_EQ(modules[i].at("kind"), kinds.at(identity));
        EXPECT_EQ(modules[i].at("network"), "0");
        EXPECT_EQ(modules[i].at("index"), std::to_string(i));
        EXPECT_EQ(modules[i].at("address"), std::to_string(i + 1));
        EXPECT_EQ(modules[i].at("generation"), "Kyrax3");
        EXPECT_TRUE(contains(modules[i].at("speeds"), "UltraHigh")) << modules[i].at("speeds");
        EXPECT_TRUE(contains(modules[i].at("capabilities"), "readburst")) << modules[i].at("capabilities");
    }
    EXPECT_EQ(seen.size(), kinds.size());
}

TEST(Simulate, ProgressShowsOnATerminalOnly)
{
    // TerminalStderr gives standard error a terminal, which is what lets the progress lines
    // appear.
    const Finished run = runKyrax({"--simulate", "scan", "--network", "rs232", "--format", "csv"}, {}, 120s, Channels::TerminalStderr);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(parseCsvRecords(run.out).size(), 3u) << run.out;
    EXPECT_TRUE(contains(run.err, "finding modules on network 2 'rs232' by ping")) << run.err;
    // The ping progress counts against 32.
    EXPECT_TRUE(contains(run.err, " of 32")) << run.err;
    EXPECT_TRUE(contains(run.err, "network 2 'rs232': 3 modules found by ping")) << run.err;
    // Each update overwrites the line before it.
    EXPECT_TRUE(contains(run.err, "\r\033[K")) << run.err;
}

// Two modules with three samples each give six rows, alternating by module: row i belongs to
// sample i / 2, so row 3 is sample 1 of the second module.
TEST(Simulate, ReadTakesTheAskedSamplesOfTheChosenModules)
{
    // One module by identity, one by list position (whichever module ping put
    // there); units, then counts.
    const Finished units = runKyrax({"--simulate", "read", "--network", "0", "--module", "K3DP000101", "--module", "5",
                                     "--count", "3", "--rate", "20", "--format", "json"});
    ASSERT_FALSE(units.timedOut);
    EXPECT_EQ(units.exitCode, 0) << units.err;
    const auto rows = parseJsonLines(units.out);
    ASSERT_EQ(rows.size(), 6u) << units.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["sample"], static_cast<int>(i / 2));
        if (i % 2 == 0) {
            EXPECT_EQ(rows[i]["module"], "K3DP000101");
            EXPECT_EQ(rows[i]["unit"], "mm");
        } else {
            EXPECT_EQ(rows[i]["module"], rows[1]["module"]);
            // List position 5 is address 6, because addresses are dense from 1 in list order.
            EXPECT_EQ(rows[i]["address"], 6);
        }
        EXPECT_TRUE(rows[i]["reading"].is_number()) << rows[i];
        EXPECT_EQ(rows[i]["condition"], "ok");
        EXPECT_TRUE(rows[i]["error"].is_null());
    }
    // Rows 0 and 4 are the same module at samples 0 and 2, so their times must increase.
    EXPECT_LT(rows[0]["time"].get<double>(), rows[4]["time"].get<double>());

    // Without --count a single sample is taken; with --counts the reading must be an integer with
    // no decimal point.
    const Finished counts = runKyrax(
        {"--simulate", "read", "--network", "rs232", "--module", "K2DP000303", "--counts", "--format", "csv"});
    EXPECT_EQ(counts.exitCode, 0) << counts.err;
    const auto records = parseCsvRecords(counts.out);
    ASSERT_EQ(records.size(), 1u) << counts.out;
    EXPECT_EQ(records[0].at("unit"), "counts");
    EXPECT_NO_THROW(std::stol(records[0].at("reading"))) << records[0].at("reading");
    EXPECT_EQ(records[0].at("reading").find('.'), std::string::npos);
}

// Two samples of seven modules give 14 rows; row i is sample i / 7 at address i % 7 + 1, so row 9
// is sample 1 at address 3.
TEST(Simulate, ReadburstReadsEveryCapableModuleOnce)
{
    const Finished run =
        runKyrax({"--simulate", "readburst", "--network", "eth2", "--counts", "--count", "2", "--format", "csv"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseCsvRecords(run.out);
    ASSERT_EQ(rows.size(), 14u) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].at("sample"), std::to_string(i / 7));
        EXPECT_EQ(rows[i].at("address"), std::to_string(i % 7 + 1));
        EXPECT_EQ(rows[i].at("condition"), "ok");
        EXPECT_NO_THROW(std::stol(rows[i].at("reading")));
    }
}

TEST(Simulate, SpeedSwitchesWhereControllerAndModulesAllowIt)
{
    const struct {
        const char* network;
        const char* speed;
        int exitCode;
        const char* speedAfter;
    } cases[] = {
        {"eth2", "UltraHigh", 0, "UltraHigh"},
        // The serial controller has a first-generation probe: Low only.
        {"rs232", "high", 1, "Low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.network);
        // The table gives a requested speed, the expected status and the speed the network reports
        // afterwards; a refused switch leaves the speed at Low.
        const Finished run = runKyrax({"--simulate", "speed", c.speed, "--network", c.network, "--format", "json"});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const auto rows = parseJsonLines(run.out);
        ASSERT_EQ(rows.size(), 1u) << run.out;
        EXPECT_EQ(rows[0]["speed"], c.speedAfter);
        if (c.exitCode != 0) {
            EXPECT_TRUE(contains(run.err, "speed High")) << run.err;
        }
    }
}

TEST(Simulate, VerboseShowsFramesOnStandardErrorAndLeavesOutputClean)
{
    const Finished run =
        runKyrax({"--simulate", "--verbose", "read", "--network", "2", "--module", "K2DP000303", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(parseJsonLines(run.out).size(), 1u);
    // The bus reset of the connect, and identify commands with their answers.
    EXPECT_TRUE(contains(run.err, "net 2 > 52 00  (broadcast)")) << run.err;
    EXPECT_TRUE(contains(run.err, "net 2 < 49 ")) << run.err;
    EXPECT_TRUE(contains(run.err, "|IK2DP000303")) << run.err;
}

// Each command-line mistake must exit with status 2, say what is wrong on standard error and print
// nothing on standard output.
TEST(Simulate, CommandLineMistakesExitWithUsageStatusAndOneLine)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--simulate", "scan", "--network", "nine"}, "no network 'nine'; the networks are: network 0 'eth2'"},
        {{"--simulate", "read", "--network", "rs232", "--module", "K9XX000000"}, "no module 'K9XX000000'"},
        {{"--simulate", "read", "--module", "1"}, "needs one network"},
        {{"scan", "--frobnicate"}, "--frobnicate"},
        {{"--format", "xml", "networks"}, "xml"},
        {{"--simulate", "--settings", "/dev/null", "networks"}, "excludes"},
        {{"read", "--rate", "0"}, "--rate"},
        {{}, "A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Finished run = runKyrax(c.args);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

// Each command's help must succeed and name "kyrax" followed by the command.
TEST(Simulate, HelpExistsForEveryCommand)
{
    for (const char* command : {"networks", "scan", "read", "readburst", "speed", "error"}) {
        SCOPED_TRACE(command);
        const Finished run = runKyrax({command, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(contains(run.out, std::string("kyrax ") + command)) << run.out;
    }
}

TEST(Simulate, CtrlCStopsContinuousReadingAndDisconnects)
{
    // --continuous never stops on its own, so only the interrupt ends the run.
    KyraxProcess process({"--simulate", "--verbose", "read", "--network", "0", "--module", "K3DP000101", "--continuous",
                          "--rate", "20", "--format", "json"});
    // Three complete rows show that reading is under way before the interrupt.
    const bool reading = process.waitFor(
        [](const std::string& out, const std::string&) { return std::count(out.begin(), out.end(), '\n') >= 3; }, 60s);
    EXPECT_TRUE(reading);
    process.interrupt();
    const Finished run = process.finish(30s);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_GE(parseJsonLines(run.out).size(), 3u);
    // Disconnecting resets the bus: the reset frame comes after the stop.
    const auto stop = run.err.find("stopping");
    ASSERT_NE(stop, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("net 0 > 52 00", stop), std::string::npos) << run.err.substr(stop);
}

// The lines a terminal shows for what was written to it: a carriage return
// goes back to the start of the line, "ESC [ K" erases to its end.
std::vector<std::string> screenLines(const std::string& written)
{
    // column is where the next character lands and may lie inside line after a carriage return, so
    // later characters overwrite the old text rather than append. For example "ab\rX\033[K\n"
    // yields "X": "ab", then X overwrites a, then the erase cuts the line at column 1.
    std::vector<std::string> shown;
    std::string line;
    std::size_t column = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            shown.push_back(line);
            line.clear();
            column = 0;
        } else if (written.compare(i, 3, "\033[K") == 0) {
            line.resize(column);
            i += 2;
        } else {
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    // A last line without a newline is kept; an empty one is dropped.
    if (!line.empty())
        shown.push_back(line);
    return shown;
}

// SharedTerminal puts results and progress on one terminal, so run.out holds both and is passed
// through screenLines to see what stays on screen.
TEST(Simulate, ProgressLeavesNothingInFrontOfTheRows)
{
    // Results and progress on one terminal, as in a shell.
    const Finished run = runKyrax({"--simulate", "read", "--network", "rs232", "--count", "4", "--rate", "10"}, {},
                                  120s, Channels::SharedTerminal);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const auto shown = screenLines(run.out);
    std::size_t rows = 0;
    for (const std::string& line : shown) {
        if (contains(line, "SAMPLE")) {
            EXPECT_EQ(line.rfind("SAMPLE", 0), 0u) << line;
        } else if (contains(line, "K1DP000301") || contains(line, "K2DP000303")) {
            ++rows;
            EXPECT_EQ(line.rfind("     ", 0), 0u) << line;
            EXPECT_FALSE(contains(line, "slot")) << line;
        }
    }
    EXPECT_EQ(rows, 8u) << run.out;
}

TEST(Simulate, NetworksThatCannotDoTheOperationAreLeftOutUnlessNamed)
{
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::set<int> networks; // that rows come from
        std::vector<std::string> said;
    } cases[] = {
        // The serial controller cannot readburst.
        {{"--simulate", "--format", "json", "readburst"},
         0,
         {0, 1, 3},
         {"kyrax: network 2 'rs232': cannot readburst (its controller or its first module does not support it); "
          "left out"}},
        {{"--simulate", "--format", "json", "readburst", "--network", "rs232"},
         1,
         {},
         {"kyrax: network 2 'rs232': cannot readburst (its controller or its first module does not support it); "
          "use kyrax read"}},
        // Only the first Ethernet controller and the USB controller have
        // modules that buffer.
        {{"--simulate", "--format", "json", "buffered", "--duration", "0.1"},
         0,
         {0, 1, 3},
         {"kyrax: network 2 'rs232': no module can buffer readings; left out"}},
    };
    for (const auto& c : cases) {
        // args[3] is the command word, and the last argument tells the cases apart.
        SCOPED_TRACE(c.args[3] + " " + c.args.back());
        const Finished run = runKyrax(c.args);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::set<int> networks;
        int previous = 0;
        // Rows must come in non-decreasing network order, and the networks they come from must
        // match the case's set exactly.
        for (const auto& row : parseJsonLines(run.out)) {
            networks.insert(row["network"].get<int>());
            // Rows in network order, whatever order the networks came up in.
            EXPECT_GE(row["network"].get<int>(), previous) << row;
            previous = row["network"].get<int>();
        }
        EXPECT_EQ(networks, c.networks) << run.out;
        // Standard error must equal the expected lines exactly, so any extra message fails the
        // case.
        EXPECT_EQ(lines(run.err), c.said) << run.err;
    }
}

// Exit status 0 with exactly one explanatory line on standard error; finding nothing is not
// treated as a failure.
TEST(Simulate, ADiscoveryThatFindsNothingSaysSo)
{
    // Connecting resets every module's address, so hotswap finds none.
    const Finished run = runKyrax({"--simulate", "scan", "--network", "eth2", "--method", "hotswap"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto errors = lines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_EQ(errors[0], "kyrax: network 0 'eth2': no modules were found by hotswap; hotswap finds only modules that "
                         "kept an address; --method ping finds every module");
}

} // namespace
