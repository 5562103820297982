// kyrax error: codes given in every accepted form, read back as JSON and CSV.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

using namespace KyraxCliTest;

namespace {

// `kyrax error` must accept decimal, lower-case hex, hex, a name, a name in another case and a
// value above 0xFFFF. Each run gives exactly one JSON line with the numeric code, the hex form in
// upper case (so "0xff" and "255" both give "0xFF"), the canonical name ("wrong_mode" gives
// "WRONG_MODE") and a description.
TEST(ErrorCommand, EveryFormOfACodeNamesAndDescribesIt)
{
    const struct {
        const char* given;
        int code;
        const char* hex;
        const char* name;
    } cases[] = {
        {"255", 255, "0xFF", "Timeout"},
        {"0xff", 255, "0xFF", "Timeout"},
        {"0x2113", 0x2113, "0x2113", "OverRange"},
        {"UnderRange", 0x2112, "0x2112", "UnderRange"},
        {"wrong_mode", 0x2107, "0x2107", "WRONG_MODE"},
        {"65537", 0x10001, "0x10001", "OverAndUnderRange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        // --format is given before the subcommand here and after it in the next test, so both
        // placements are run.
        const Finished run = runKyrax({"--format", "json", "error", c.given});
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto rows = parseJsonLines(run.out);
        ASSERT_EQ(rows.size(), 1u) << run.out;
        EXPECT_EQ(rows[0]["code"], c.code);
        EXPECT_EQ(rows[0]["hex"], c.hex);
        EXPECT_EQ(rows[0]["name"], c.name);
        const std::string description = rows[0]["description"];
        EXPECT_FALSE(description.empty());
        EXPECT_NE(description, "Unknown Error");
    }
}

// Two codes, one as the number 9 and one as the name Checksum, come back as two CSV records in the
// order given. The code is compared as the string "253" because parseCsvRecords yields text.
TEST(ErrorCommand, SeveralCodesInCsvAndTheFailures)
{
    const Finished run = runKyrax({"error", "9", "Checksum", "--format", "csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseCsvRecords(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    EXPECT_EQ(rows[0].at("name"), "MISSING_MODULE_ACKNOWLEDGEMENT");
    EXPECT_EQ(rows[1].at("code"), "253");

    // A word that is neither a name nor a number is a usage error with exit 2. A well-formed
    // number that names no code exits 1, and the message gives both forms, 0x3039 being 12345.
    const struct {
        const char* given;
        int exitCode;
        const char* message;
    } failures[] = {
        {"NoSuchError", 2, "'NoSuchError' is neither an error code"},
        {"0x3039", 1, "12345 (0x3039) is not a known error code"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.given);
        const Finished failed = runKyrax({"error", f.given});
        EXPECT_EQ(failed.exitCode, f.exitCode);
        // Only part of the message is checked, anywhere in standard error.
        EXPECT_NE(failed.err.find(f.message), std::string::npos) << failed.err;
    }
}

} // namespace
