// The hand tools behind the default bench's wireless connection module, as
// kyrax read, scan and wireless show them.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace KyraxCliTest;

namespace {

// The default bench pairs a two-channel WHT in slot 0 and a three-channel
// WHT_M in slot 2 with the module K3WC000205.
const std::vector<std::string> ToolChannels = {"K3WC000205/0/1", "K3WC000205/0/2", "K3WC000205/2/1",
                                               "K3WC000205/2/2", "K3WC000205/2/3"};

// Rows from other modules on the default bench are skipped. Every tool-channel row must be an ok
// reading in mm, and each channel must report exactly samples 0, 1 and 2.
TEST(WirelessCommands, ReadOnTheDefaultBenchSucceedsWithARowPerToolChannelAndSample)
{
    const Finished run = runKyrax({"--simulate", "read", "--count", "3", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::set<int>> samplesByChannel;
    for (const auto& row : parseJsonLines(run.out)) {
        // A module value looks like "K3WC000205/2/3"; rfind with position 0 is a prefix test.
        const std::string module = row["module"];
        if (module.rfind("K3WC000205", 0) != 0)
            continue;
        SCOPED_TRACE(module);
        samplesByChannel[module].insert(row["sample"].get<int>());
        EXPECT_EQ(row["condition"], "ok");
        EXPECT_EQ(row["unit"], "mm");
        EXPECT_TRUE(row["reading"].is_number()) << row;
        // Slot 0's tool reads around 10 mm, slot 2's around 25 mm, plus the channel.
        const double expected = module[11] == '0' ? 10.0 : 25.0;
        EXPECT_NEAR(row["reading"].get<double>(), expected + (module.back() - '1'), 0.6);
    }
    // Comparing whole maps catches missing and extra channels as well as missing or duplicated
    // samples.
    std::map<std::string, std::set<int>> expected;
    for (const std::string& channel : ToolChannels)
        expected[channel] = {0, 1, 2};
    EXPECT_EQ(samplesByChannel, expected) << run.out;
}

// The records must come in ToolChannels order, slot then channel.
TEST(WirelessCommands, ToolChannelsReadInCountsInCsv)
{
    const Finished run = runKyrax(
        {"--simulate", "read", "--network", "ethi", "--module", "K3WC000205", "--counts", "--format", "csv"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The lowest expected reading, 10 - 0.6 = 9.4 mm, is 94000000 counts, so any plausible tool
    // value clears the 90000000 bound. std::stol throws if the field is not a number.
    const auto records = parseCsvRecords(run.out);
    ASSERT_EQ(records.size(), ToolChannels.size()) << run.out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].at("module"), ToolChannels[i]);
        EXPECT_EQ(records[i].at("unit"), "counts");
        // Seven implied decimal places.
        EXPECT_GT(std::stol(records[i].at("reading")), 90000000L) << records[i].at("reading");
    }
}

// Only identities with the module prefix and a slash are tool channels. The module's own row is
// excluded by the slash.
TEST(WirelessCommands, ScanListsEachToolChannelBelowItsModule)
{
    const Finished run = runKyrax({"--simulate", "scan", "--network", "ethi", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> toolRows;
    for (const auto& row : parseJsonLines(run.out))
        if (row["identity"].get<std::string>().rfind("K3WC000205/", 0) == 0)
            toolRows.push_back(row);
    ASSERT_EQ(toolRows.size(), ToolChannels.size()) << run.out;
    for (std::size_t i = 0; i < toolRows.size(); ++i) {
        SCOPED_TRACE(ToolChannels[i]);
        EXPECT_EQ(toolRows[i]["identity"], ToolChannels[i]);
        // Relies on ToolChannels order: the two slot-0 channels come first and belong to the
        // caliper, and the last three to the micrometer.
        const bool caliper = i < 2;
        EXPECT_EQ(toolRows[i]["kind"], caliper ? "WHT" : "WHT_M");
        EXPECT_EQ(toolRows[i]["device_type"], caliper ? "Caliper A" : "Micrometer B");
        EXPECT_EQ(toolRows[i]["settings"]["tool"], caliper ? "K3WH000251" : "K3WM000252");
        // rfind with position 0 equal to 0 means the settings text starts with "CH".
        EXPECT_EQ(toolRows[i]["settings"]["text"].get<std::string>().rfind("CH", 0), 0u);
    }
}

// All six slots are listed even when empty. Slots 0 and 2 hold the tools described above the
// channel list; the rest report type "None" with blank fields.
TEST(WirelessCommands, WirelessListsTheSixSlots)
{
    const Finished run = runKyrax({"--simulate", "wireless", "--module", "K3WC000205", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 6u) << run.out;
    // Indexed by slot; each row's "slot" must equal its position, so rows must arrive in slot
    // order.
    const struct {
        const char* type;
        const char* name;
        const char* identity;
        const char* connection;
        int battery;
        int channels;
    } slots[] = {
        {"WHT", "Caliper A", "K3WH000251", "Connected", 80, 2},
        {"None", "", "", "NotConnected", 0, 0},
        {"WHT_M", "Micrometer B", "K3WM000252", "Connected", 80, 3},
        {"None", "", "", "NotConnected", 0, 0},
        {"None", "", "", "NotConnected", 0, 0},
        {"None", "", "", "NotConnected", 0, 0},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["module"], "K3WC000205");
        EXPECT_EQ(rows[i]["slot"], static_cast<int>(i));
        EXPECT_EQ(rows[i]["type"], slots[i].type);
        EXPECT_EQ(rows[i]["name"], slots[i].name);
        EXPECT_EQ(rows[i]["identity"], slots[i].identity);
        EXPECT_EQ(rows[i]["connection"], slots[i].connection);
        EXPECT_EQ(rows[i]["battery"], slots[i].battery);
        EXPECT_EQ(rows[i]["channels"], slots[i].channels);
    }
}

// The module exists on the default bench but is rejected by kind. The command must fail with
// nothing on stdout.
TEST(WirelessCommands, WirelessRefusesAModuleOfAnotherKind)
{
    const Finished run = runKyrax({"--simulate", "wireless", "--module", "K3DP000101"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("not a wireless connection module"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

} // namespace
