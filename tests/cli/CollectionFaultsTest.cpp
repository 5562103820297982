// kyrax buffered and difference against a serial controller that the test
// process serves, with one probe that reads steadily and one whose readings
// leave the range and then fail: the failures are reported, and what could
// be collected is still shown.
#include "KyraxProcess.h"
#include "ParsedOutput.h"
#include "ServedSerialBench.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

using namespace KyraxCliTest;

namespace {

// Returns whether part occurs anywhere in text; an empty part matches every text, since
// std::string::find finds it at position 0.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class FailingProbe : public ::testing::Test {
protected:
    // Each test builds its own simulator, so buffer state and faults from one test cannot carry
    // into the next.
    void SetUp() override { serve(serialProbeBench(5, true)); }

    // Replaces the simulator and the settings file together, because the file is written from the
    // started simulator's settingsXml; subclasses call this from their own SetUp after changing
    // the bench.
    void serve(kyraxsim::Bench bench)
    {
        simulator = std::make_unique<kyraxsim::Simulator>(std::move(bench));
        simulator->start();
        settings = std::make_unique<TemporaryFile>("kyrax-cli-collections", simulator->settingsXml());
    }

    // Puts --settings ahead of the subcommand and appends notify discovery, a one-second wait and
    // JSON output; for example run({"difference"}) becomes --settings <path> difference --method
    // notify --notify-wait 1 --format json.
    Finished run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--settings", settings->path()});
        for (const char* option : {"--method", "notify", "--notify-wait", "1", "--format", "json"})
            args.push_back(option);
        return runKyrax(args);
    }

    std::unique_ptr<kyraxsim::Simulator> simulator;
    std::unique_ptr<TemporaryFile> settings;
};

TEST_F(FailingProbe, BufferedReadFailureIsReportedAndTheReadingsBeforeItAreKept)
{
    const Finished result = run({"buffered", "--mode", "sample", "--samples", "4", "--interval", "20000"});
    ASSERT_FALSE(result.timedOut);
    // Exit code 1 here means a run that finished with module failures, unlike the 2 that the
    // command-line tests expect for mistakes on the command line.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(contains(result.err, "network 0 'line 5': reading the buffers: Read Buffered Error: ")) << result.err;
    EXPECT_TRUE(contains(result.err, "The readings that could be read are shown.")) << result.err;

    // Rows are split by module: any row not from K3DP000501 goes to failing, so a row from an
    // unexpected module fails the module or count checks below.
    const auto rows = parseJsonLines(result.out);
    std::vector<nlohmann::json> steady, failing;
    for (const auto& row : rows)
        (row["module"] == "K3DP000501" ? steady : failing).push_back(row);
    // The steady probe still delivers all four requested samples even though the other module's
    // read failed.
    ASSERT_EQ(steady.size(), 4u) << result.out;
    for (const auto& row : steady) {
        EXPECT_EQ(row["counts"], 1000) << row;
        EXPECT_EQ(row["condition"], "ok") << row;
    }
    // The failing probe's buffer up to its error: a reading, then the range
    // marks as 0 counts and full scale.
    ASSERT_EQ(failing.size(), 3u) << result.out;
    // Expected rows in buffer order; failing.size() is asserted to be 3 first, so the loop never
    // reads past this table.
    const struct {
        const char* condition;
        int counts;
    } expected[] = {{"ok", 250}, {"UnderRange", 0}, {"OverRange", 16384}};
    for (std::size_t i = 0; i < failing.size(); ++i) {
        SCOPED_TRACE(expected[i].condition);
        EXPECT_EQ(failing[i]["module"], "K3DP000502");
        // Indices count from 0 in buffer order, so the row at position i must carry index i.
        EXPECT_EQ(failing[i]["index"], static_cast<int>(i));
        EXPECT_EQ(failing[i]["condition"], expected[i].condition);
        EXPECT_EQ(failing[i]["counts"], expected[i].counts);
    }
}

TEST_F(FailingProbe, DifferenceOfAFailingModuleIsItsErrorAndTheOthersStillReport)
{
    const Finished result = run({"difference", "--duration", "0.2"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const auto rows = parseJsonLines(result.out);
    // One row per module, the failing module included, so its error is reported in the output
    // rather than dropped.
    ASSERT_EQ(rows.size(), 2u) << result.out;
    for (const auto& row : rows) {
        SCOPED_TRACE(row["module"].get<std::string>());
        if (row["module"] == "K3DP000501") {
            EXPECT_EQ(row["condition"], "ok");
            EXPECT_EQ(row["min_counts"], 1000);
            EXPECT_EQ(row["max_counts"], 1000);
            EXPECT_EQ(row["diff_counts"], 0);
            EXPECT_GT(row["reading_count"].get<int>(), 0);
            // With every reading at 1000 counts the sum is 1000 times the count, for example 5
            // readings give 5000; both sides are taken as 64-bit values.
            EXPECT_EQ(row["sum_counts"].get<std::int64_t>(), 1000 * row["reading_count"].get<std::int64_t>());
        } else {
            EXPECT_EQ(row["module"], "K3DP000502");
            EXPECT_EQ(row["condition"], "WRONG_MODE");
            // The error text must give the code both in decimal and in hexadecimal.
            EXPECT_TRUE(contains(row["error"].get<std::string>(), "WRONG_MODE (8455, 0x2107)")) << row;
            // A failed read leaves no results to show.
            EXPECT_TRUE(row["min"].is_null()) << row;
            EXPECT_TRUE(row["max_counts"].is_null()) << row;
        }
    }
}

// The steady probe's buffer keeps two readings, fewer than the run takes.
class OverflowingProbe : public FailingProbe {
protected:
    // Changes the bench before serving it: only the first module of the first controller gets a
    // buffer of two readings.
    void SetUp() override
    {
        kyraxsim::Bench bench = serialProbeBench(6, true);
        bench.controllers.front().modules.front().bufferCapacity = 2;
        serve(std::move(bench));
    }
};

TEST_F(OverflowingProbe, BufferedNamesTheModuleThatLostReadingsAndFails)
{
    // Four samples are asked of a module that keeps only two, so readings are lost and the run
    // must fail with a message naming that module.
    const Finished result =
        run({"buffered", "--mode", "sample", "--samples", "4", "--interval", "20000", "--modules", "K3DP000601"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "network 0 'line 6': module K3DP000601: its buffer filled up and readings were "
                                     "lost; only the 2 it kept are shown."))
        << result.err;

    // What the module kept is still shown.
    const auto rows = parseJsonLines(result.out);
    // Exactly the two kept readings are written, indexed 0 and 1, each at the steady 1000 counts.
    ASSERT_EQ(rows.size(), 2u) << result.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["module"], "K3DP000601");
        EXPECT_EQ(rows[i]["index"], static_cast<int>(i));
        EXPECT_EQ(rows[i]["counts"], 1000);
    }
}

} // namespace
