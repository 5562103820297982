// kyrax's command line: numbers that must be finite, options that take one
// value each, and mistakes that are said plainly.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

using namespace KyraxCliTest;

namespace {

// Returns whether part occurs anywhere in text; an empty part always matches.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Each case pairs a command with the option whose non-finite value must be refused: NaN in any
// letter case and both signs of infinity.
TEST(CommandLine, NonFiniteNumbersAreRefusedBeforeAnyWork)
{
    const struct {
        std::vector<std::string> args;
        const char* option;
    } cases[] = {
        {{"read", "--rate", "nan"}, "--rate"},
        {{"read", "--continuous", "--rate", "inf"}, "--rate"},
        {{"readburst", "--rate", "-inf"}, "--rate"},
        {{"dynamic", "--duration", "nan"}, "--duration"},
        {{"buffered", "--duration", "NaN"}, "--duration"},
        {{"difference", "--duration", "inf"}, "--duration"},
        {{"scan", "--notify-wait", "nan"}, "--notify-wait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        // The simulator is never started: the command line fails first.
        std::vector<std::string> args = {"--simulate"};
        // The --simulate flag comes first so that only parsing stands between the command and a
        // simulator; exit code 2 and an empty stdout show the run stopped there.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Finished run = runKyrax(args);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(contains(run.err, c.option)) << run.err;
        // The message must name the option and say it is not a number from an allowed range,
        // whichever subcommand carries it.
        EXPECT_TRUE(contains(run.err, "is not a number from")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

// Each case gives text that must appear on stderr and text that must not, such as the generic
// subcommand message after an unknown option.
TEST(CommandLine, MistakesAreSaidPlainly)
{
    const struct {
        std::vector<std::string> args;
        const char* said;
        const char* notSaid;
    } cases[] = {
        {{"scan", "--method", "foo"}, "'foo' is not a way to find modules; the methods are ping, notify and hotswap",
         "->"},
        {{"--bogus"}, "unknown option or command '--bogus'", "A subcommand is required"},
        {{"--simulate", "--bogus"}, "unknown option or command '--bogus'", "A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const Finished run = runKyrax(c.args);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        EXPECT_FALSE(contains(run.err, c.notSaid)) << run.err;
    }
}

TEST(CommandLine, AnUnreadableCodeDoesNotHideTheValidOnes)
{
    // One unreadable code among valid ones: the valid ones are still written while the exit code
    // is 2.
    const Finished run = runKyrax({"--format", "csv", "error", "8467", "-1", "OverRange"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(contains(run.err, "'-1' is neither an error code")) << run.err;
    const auto rows = parseCsvRecords(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    // The first record is checked by its code and the second by its name, so the output keeps
    // argument order and leaves out only the unreadable -1.
    EXPECT_EQ(rows[0].at("code"), "8467");
    EXPECT_EQ(rows[1].at("name"), "OverRange");
}

TEST(CommandLine, ANetworkOptionTakesOneValueAndLeavesTheSpeedToTheCommand)
{
    // The option before the speed, as the README shows it, and after it.
    const std::vector<std::string> orders[] = {
        {"--simulate", "--format", "json", "speed", "--network", "0", "UltraHigh"},
        {"--simulate", "--format", "json", "speed", "UltraHigh", "--network", "0"},
    };
    for (const auto& args : orders) {
        // args[4] is --network in the first order and UltraHigh in the second, so the trace tells
        // the two orders apart.
        SCOPED_TRACE(args[4]);
        const Finished run = runKyrax(args);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto rows = parseJsonLines(run.out);
        ASSERT_EQ(rows.size(), 1u) << run.out;
        // Both orders must give network 0 and the UltraHigh speed, so --network takes only its own
        // value.
        EXPECT_EQ(rows[0]["network"], 0);
        EXPECT_EQ(rows[0]["speed"], "UltraHigh");
    }
}

TEST(CommandLine, AFailedWriteOfTheResultsIsAFailure)
{
    const std::vector<std::string> commands[] = {
        {"error", "255"},
        {"--format", "json", "error", "255", "Checksum"},
        {"--format", "csv", "error", "255"},
        {"--simulate", "networks", "--no-connect"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args.back());
        // Run with Channels::FullStdout; the expected message shows that writes to standard output
        // then fail with No space left on device.
        const Finished run = runKyrax(args, {}, std::chrono::seconds(60), Channels::FullStdout);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const auto errors = lines(run.err);
        // Exactly one error line: a failed write is reported once, not once per row.
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_EQ(errors[0], "kyrax: cannot write the results to standard output: No space left on device");
    }
}

} // namespace

namespace {

// A long collection whose rows cannot be written stops at the first failed
// write instead of streaming for the rest of the hour to nobody.
TEST(CommandLine, ACollectionStopsOnceItsRowsCannotBeWritten)
{
    // An hour of collection under a 90-second timeout can only finish in time if the program stops
    // at the first failed write.
    const Finished run = runKyrax({"--simulate", "dynamic", "--duration", "3600"}, {}, std::chrono::seconds(90),
                                  Channels::FullStdout);
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("kyrax: cannot write the results to standard output: No space left on device"),
              std::string::npos)
        << run.err;
}

} // namespace
