// kyrax dynamic, buffered and difference against the built-in bench: what
// they collect, read back as a script would, their refusals, and Ctrl-C in
// the middle of a collection.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace KyraxCliTest;
using namespace std::chrono_literals;

namespace {

// Substring test used on the captured stdout and stderr.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Every simulated module announces itself at once, so a short notify finds
// them sooner than a ping of all 32 slots.
std::vector<std::string> simulated(std::vector<std::string> args)
{
    // The caller's arguments go after --simulate, and the notify options go last. For example,
    // {"dynamic"} becomes --simulate dynamic --method notify --notify-wait 1.
    args.insert(args.begin(), "--simulate");
    for (const char* option : {"--method", "notify", "--notify-wait", "1"})
        args.push_back(option);
    return args;
}

// These are the seven module identities on eth2. The tests compare against both this set and its
// size.
const std::set<std::string> eth2Modules = {"K3DP000101", "K3LE000102", "K3EI000103", "K3D2000104",
                                           "K3AG000105", "K3LA000106", "K3LH000107"};

TEST(DynamicCommand, SampleCountGivesExactlyThatManySamplesOfEachModuleInOrder)
{
    // Each case lists extra arguments, the modules expected and the samples per module. Without
    // --modules, all seven eth2 modules take part.
    const struct {
        std::vector<std::string> args;
        std::size_t modules;
        int samples;
    } cases[] = {
        {{"--samples", "40"}, 7, 40},
        {{"--rate", "1k", "--modules", "3", "--samples", "25"}, 3, 25},
        {{"--rate", "custom", "--modules", "2", "--samples", "300"}, 2, 300},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"dynamic", "--network", "eth2", "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Indices 5 and 6 are the first two of the case's own arguments, such as "--samples 40" or
        // "--rate 1k", because five fixed arguments come before them.
        SCOPED_TRACE(args[5] + " " + args[6]);
        const Finished run = runKyrax(simulated(args));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto rows = parseJsonLines(run.out);
        // The row count is modules times samples. For example, 3 × 25 = 75 rows for the second
        // case.
        ASSERT_EQ(rows.size(), c.modules * c.samples) << run.err;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            // Sample by sample, the modules in address order within each.
            ASSERT_EQ(row["sample"], static_cast<int>(i / c.modules)) << row;
            ASSERT_EQ(row["address"], static_cast<int>(i % c.modules + 1)) << row;
            // eth2 is network 0, the same index the refusal messages below print for it.
            ASSERT_EQ(row["network"], 0);
            ASSERT_EQ(row["condition"], "ok") << row;
            ASSERT_TRUE(row["error"].is_null()) << row;
            ASSERT_TRUE(row["counts"].is_number_integer()) << row;
            ASSERT_TRUE(row["reading"].is_number()) << row;
            seen.insert(row["module"].get<std::string>());
        }
        // The distinct module names must number exactly the modules asked for, and each must be
        // one of eth2's.
        EXPECT_EQ(seen.size(), c.modules);
        for (const std::string& module : seen)
            EXPECT_EQ(eth2Modules.count(module), 1u) << module;
    }
}

TEST(DynamicCommand, SummaryGivesOneRowPerModuleWithItsStatistics)
{
    const Finished run = runKyrax(
        simulated({"dynamic", "--network", "eth2", "--rate", "2K", "--samples", "500", "--summary", "--format", "csv"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseCsvRecords(run.out);
    ASSERT_EQ(rows.size(), eth2Modules.size()) << run.out;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.at("module"));
        seen.insert(row.at("module"));
        // Records come in address order, so record i is address i + 1.
        EXPECT_EQ(row.at("address"), std::to_string(i + 1));
        EXPECT_EQ(row.at("samples"), "500");
        EXPECT_EQ(row.at("errors"), "0");
        EXPECT_EQ(row.at("status"), "ok");
        const double least = std::stod(row.at("min"));
        const double mean = std::stod(row.at("mean"));
        const double most = std::stod(row.at("max"));
        // The statistics must be ordered min ≤ mean ≤ max.
        EXPECT_LE(least, mean);
        EXPECT_LE(mean, most);
        EXPECT_GT(std::stod(row.at("seconds")), 0.0);
        EXPECT_GT(std::stod(row.at("readings_per_s")), 0.0);
    }
    // With no --modules, every eth2 module must appear in the summary.
    EXPECT_EQ(seen, eth2Modules);
}

TEST(DynamicCommand, RefusalsAreTheLibrarysTextWithAHint)
{
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::vector<const char*> parts;
    } cases[] = {
        {{"dynamic", "--network", "eth2", "--rate", "8K"}, 2, {"--rate", "8K"}},
        {{"dynamic", "--network", "eth2", "--samples", "5", "--duration", "1"}, 2, {"excludes"}},
        {{"dynamic", "--network", "eth2", "--modules", "9"},
         1,
         {"network 0 'eth2': dynamic collection refused: The number of modules in the dynamic collection exceeds "
          "the number of modules on the network.",
          "give --modules 7 or fewer"}},
        {{"dynamic", "--network", "ethi"},
         1,
         {"network 1 'ethi': dynamic collection refused: This Configuration of networks and modules is not dynamic "
          "capable.",
          "kyrax scan lists each module's capabilities"}},
        {{"dynamic", "--network", "rs232", "--rate", "custom"}, 1, {"not dynamic2 capable"}},
        {{"dynamic", "--network", "eth2", "--rate", "1K", "--speed", "Low"},
         1,
         {"only available at network speed High.", "--speed High"}},
        {{"dynamic", "--network", "eth2", "--rate", "custom", "--interval", "100"},
         1,
         {"Dynamic read interval too short.", "The shortest interval for 7 modules at UltraHigh is 256 us"}},
    };
    for (const auto& c : cases) {
        // The last argument names the case in failure output, for example "8K", "9" or "ethi".
        SCOPED_TRACE(c.args.back());
        const Finished run = runKyrax(simulated(c.args));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const char* part : c.parts)
            EXPECT_TRUE(contains(run.err, part)) << part << "\n" << run.err;
        // A refusal must leave stdout empty, so a script reading it gets no partial data.
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(DynamicCommand, CtrlCStopsTheCollectionAndShowsWhatArrived)
{
    // On a terminal the progress line says when the collection runs.
    KyraxProcess process(simulated({"dynamic", "--network", "eth2", "--duration", "600", "--summary", "--format",
                                    "json"}),
                         {}, Channels::TerminalStderr);
    // The test waits up to 60 s for the progress line, so the interrupt arrives during collection
    // rather than during startup. The 600 s duration keeps the collection running well past that
    // wait.
    const bool collecting = process.waitFor(
        [](const std::string&, const std::string& err) { return contains(err, "collecting: "); }, 60s);
    EXPECT_TRUE(collecting);
    process.interrupt();
    const Finished run = process.finish(30s);
    ASSERT_FALSE(run.timedOut);
    // 130 is 128 plus SIGINT's signal number 2, the shell convention for a program ended by
    // Ctrl-C.
    EXPECT_EQ(run.exitCode, 130) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), eth2Modules.size()) << run.out;
    for (const auto& row : rows) {
        EXPECT_GT(row["samples"].get<int>(), 0) << row;
        // Every module must report the same sample count as the first, because each sample takes a
        // reading from every module.
        EXPECT_EQ(row["samples"], rows[0]["samples"]) << row;
        // Stopped by the host: a normal end.
        EXPECT_EQ(row["status"], "ok") << row;
    }
}

TEST(BufferedCommand, SyncCollectsEveryBufferingModuleOnItsGrid)
{
    const Finished run =
        runKyrax(simulated({"buffered", "--network", "eth2", "--ktu", "80", "--duration", "0.3", "--format", "json"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    // The grid runs at least for the 0.3 s between start and stop, one reading
    // every 80 x 102.4 us.
    // Of the bench's modules on eth2 the probe, the kinds built on it (the air
    // gauge and the two lasers) and the digital I/O module buffer, each on the
    // same grid, numbering its own readings.
    const std::map<std::string, std::string> units = {
        {"K3DP000101", "mm"}, {"K3D2000104", ""}, {"K3AG000105", "mm"}, {"K3LA000106", "mm"}, {"K3LH000107", "mm"}};
    std::map<std::string, int> taken;
    for (const auto& row : rows) {
        const std::string module = row["module"];
        ASSERT_EQ(units.count(module), 1u) << row;
        // taken[module] starts at 0 on first use, so each module's indexes must run 0, 1, 2 and so
        // on with no gap.
        ASSERT_EQ(row["index"], taken[module]++) << row;
        ASSERT_EQ(row["condition"], "ok") << row;
        ASSERT_EQ(row["unit"], units.at(module)) << row;
        ASSERT_TRUE(row["counts"].is_number_integer()) << row;
        ASSERT_TRUE(row["reading"].is_number()) << row;
    }
    // All five buffering modules must appear, and none may be missing.
    ASSERT_EQ(taken.size(), units.size()) << run.out;
    for (const auto& [module, count] : taken)
        EXPECT_EQ(count, taken["K3DP000101"]) << module;
    // 80 × 102.4 µs is 8.192 ms, and 0.3 s ÷ 8.192 ms ≈ 36.6, so at least 36 readings.
    EXPECT_GE(taken["K3DP000101"], 36) << run.out;
}

TEST(BufferedCommand, SampleModeTakesOneReadingPerTrigger)
{
    const Finished run = runKyrax(simulated(
        {"buffered", "--network", "eth2", "--mode", "sample", "--samples", "6", "--interval", "20000", "--format",
         "csv"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseCsvRecords(run.out);
    // Six readings from each of the five buffering modules on eth2.
    std::map<std::string, int> next = {
        {"K3DP000101", 0}, {"K3D2000104", 0}, {"K3AG000105", 0}, {"K3LA000106", 0}, {"K3LH000107", 0}};
    // Six triggers times five buffering modules gives 30 records.
    ASSERT_EQ(rows.size(), 30u) << run.out;
    for (const auto& row : rows) {
        ASSERT_EQ(next.count(row.at("module")), 1u) << row.at("module");
        EXPECT_EQ(row.at("index"), std::to_string(next[row.at("module")]++));
        EXPECT_EQ(row.at("condition"), "ok");
    }
    for (const auto& [module, count] : next)
        EXPECT_EQ(count, 6) << module;
}

TEST(BufferedCommand, RefusalsSayWhatToChange)
{
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::vector<const char*> parts;
    } cases[] = {
        {{"buffered", "--network", "eth2", "--samples", "3"}, 2, {"--samples counts the triggers of --mode sample"}},
        {{"buffered", "--network", "eth2", "--mode", "sample", "--ktu", "80"}, 2, {"--ktu sets the timing grid"}},
        {{"buffered", "--network", "eth2", "--modules", "K3LE000102"},
         1,
         {"network 0 'eth2': buffered collection refused: Module is not buffered capable.", "capability buffered"}},
        {{"buffered", "--network", "eth2", "--ktu", "60"}, 1, {"Invalid KTU.", "--ktu 40, 80, 120"}},
        {{"buffered", "--network", "eth2", "--master", "K3LE000102"},
         1,
         {"Specified module is not capable of being a buffered master.", "sit behind every module"}},
        {{"buffered", "--network", "rs232"}, 1, {"no module here can buffer readings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Finished run = runKyrax(simulated(c.args));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode);
        for (const char* part : c.parts)
            EXPECT_TRUE(contains(run.err, part)) << part << "\n" << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(DifferenceCommand, EveryCapableModuleReportsItsRange)
{
    const Finished run = runKyrax(simulated(
        {"difference", "--network", "eth2", "--network", "rs232", "--duration", "0.3", "--format", "json"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    // The probes and the kinds built on them (the probe, the air gauge and the
    // two lasers on eth2, two probes on the serial network) and the linear
    // encoder, which keeps its own range.
    const std::map<std::string, int> expected = {{"K3DP000101", 0}, {"K3AG000105", 0}, {"K3LA000106", 0},
                                                  {"K3LH000107", 0}, {"K3LE000102", 0}, {"K1DP000301", 2},
                                                  {"K2DP000303", 2}};
    ASSERT_EQ(rows.size(), expected.size()) << run.out;
    for (const auto& row : rows) {
        const std::string module = row["module"];
        SCOPED_TRACE(module);
        ASSERT_EQ(expected.count(module), 1u);
        EXPECT_EQ(row["network"], expected.at(module));
        EXPECT_EQ(row["condition"], "ok");
        EXPECT_TRUE(row["error"].is_null());
        EXPECT_LE(row["min"].get<double>(), row["max"].get<double>());
        // diff must be exactly max − min, both in readings and, below, in counts.
        EXPECT_DOUBLE_EQ(row["diff"].get<double>(), row["max"].get<double>() - row["min"].get<double>());
        EXPECT_LE(row["min_counts"].get<int>(), row["max_counts"].get<int>());
        EXPECT_EQ(row["diff_counts"].get<int>(), row["max_counts"].get<int>() - row["min_counts"].get<int>());
        // An encoder keeps only its range; the probe kinds also count and sum
        // their readings, and the mean of those lies within the range.
        if (module == "K3LE000102") {
            // For the encoder, these fields must be null rather than zero.
            EXPECT_TRUE(row["reading_count"].is_null());
            EXPECT_TRUE(row["sum"].is_null());
            continue;
        }
        EXPECT_GT(row["reading_count"].get<int>(), 0);
        const double mean = row["sum"].get<double>() / row["reading_count"].get<int>();
        // The 1e-9 margin allows for rounding in sum ÷ reading_count when every reading is equal.
        EXPECT_GE(mean, row["min"].get<double>() - 1e-9);
        EXPECT_LE(mean, row["max"].get<double>() + 1e-9);
    }
}

TEST(DifferenceCommand, AModuleThatCannotKeepADifferenceIsRefused)
{
    // Naming the one eth2 module that cannot keep a difference must refuse the whole command with
    // exit 1 and no output.
    const Finished run = runKyrax(simulated({"difference", "--network", "eth2", "--modules", "K3EI000103"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "network 0 'eth2': difference collection refused: Module is not difference mode "
                                  "capable."))
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST(CollectionCommands, HelpExistsForEachCommand)
{
    for (const char* command : {"dynamic", "buffered", "difference"}) {
        SCOPED_TRACE(command);
        // Help runs without --simulate. It must exit 0 and name the command in its usage line.
        const Finished run = runKyrax({command, "--help"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(contains(run.out, std::string("kyrax ") + command)) << run.out;
    }
}

} // namespace
