// kyrax scan's settings of each module and kyrax set, against the built-in
// bench.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

#include <map>

using namespace KyraxCliTest;

namespace {

// True when `part` occurs anywhere in `text`; an empty `part` matches every text.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Every module that the simulated rs232 scan reports must carry a settings object, and each DP
// module must show averaging "average16" and a string resolution.
TEST(Settings, ScanShowsEachModulesSettingsAsAnObject)
{
    const Finished run = runKyrax({"--simulate", "scan", "--network", "rs232", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto modules = parseJsonLines(run.out);
    ASSERT_FALSE(modules.empty()) << run.out;
    // The DP modules are counted so that the test fails on a bench with a different number of
    // probes, even if each one's settings are right.
    int probes = 0;
    for (const auto& module : modules) {
        SCOPED_TRACE(module.dump());
        ASSERT_TRUE(module["settings"].is_object());
        if (module["kind"] == "DP") {
            ++probes;
            EXPECT_EQ(module["settings"]["averaging"], "average16");
            EXPECT_TRUE(module["settings"]["resolution"].is_string());
        }
    }
    EXPECT_EQ(probes, 2);
}

// The resolution is given as the bare number 18 and shown as "res18Bit". The single output row is
// the module as it is after the change.
TEST(Settings, SetChangesTheSettingAndShowsTheModuleAfterwards)
{
    const Finished run =
        runKyrax({"--simulate", "set", "--network", "rs232", "--module", "K2DP000303", "resolution", "18", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    EXPECT_EQ(rows[0]["identity"], "K2DP000303");
    EXPECT_EQ(rows[0]["settings"]["resolution"], "res18Bit");
}

// Setting pin3 to output shows its output level as "high". pin2, still an input, shows "-" as its
// output, and no output_mode key appears for this module.
TEST(Settings, DigitalIOPinsAreSettingsOfTheirOwn)
{
    const Finished run = runKyrax(
        {"--simulate", "set", "--network", "rs232", "--module", "K2DO000302", "pin3_config", "output", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    const auto& settings = rows[0]["settings"];
    EXPECT_EQ(settings["pin3_config"], "output");
    EXPECT_EQ(settings["pin3_output"], "high");
    EXPECT_EQ(settings["pin2_config"], "input");
    EXPECT_EQ(settings["pin2_output"], "-");
    EXPECT_EQ(settings["debounce"], "None");
    EXPECT_FALSE(settings.contains("output_mode")) << "only the second generation has a driver to choose";
}

// The encoder kinds of the Ethernet controllers: what scan shows of each.
struct EncoderRow {
    // Passed as --network to the simulated scan.
    std::string network;
    std::string kind;
    // The exact settings expected; their count is compared too, so an extra key also fails.
    std::map<std::string, std::string> settings;
};

// Has no members of its own and only gives TEST_P its parameter type.
class EncoderSettings : public testing::TestWithParam<EncoderRow> {};

// The network must hold exactly one module of row.kind, and its settings must be exactly the
// listed pairs.
TEST_P(EncoderSettings, ScanShowsTheKindsSettings)
{
    const EncoderRow& row = GetParam();
    const Finished run = runKyrax({"--simulate", "scan", "--network", row.network, "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    int found = 0;
    for (const auto& module : parseJsonLines(run.out)) {
        if (module["kind"] != row.kind)
            continue;
        ++found;
        SCOPED_TRACE(module.dump());
        EXPECT_EQ(module["settings"].size(), row.settings.size());
        for (const auto& [key, value] : row.settings)
            EXPECT_EQ(module["settings"][key], value) << key;
    }
    EXPECT_EQ(found, 1) << run.out;
}

// LE and EIM are looked for on eth2 and LEIM on ethi; EIM and LEIM expect the same four settings.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EncoderSettings,
    testing::Values(EncoderRow{"eth2", "LE", {{"direction", "Normal"}, {"preset", "0"}}},
                    EncoderRow{"eth2",
                               "EIM",
                               {{"interface_type", "Differential"},
                                {"quadrature_mode", "quadX1"},
                                {"reference_action", "None"},
                                {"preset", "0"}}},
                    EncoderRow{"ethi",
                               "LEIM",
                               {{"interface_type", "Differential"},
                                {"quadrature_mode", "quadX1"},
                                {"reference_action", "None"},
                                {"preset", "0"}}}));

// `shown` is what set reports back. It differs from `value` when a number selects a named choice:
// direction 1 gives "Reversed" and reference_action 3 gives "Reset".
struct EncoderChange {
    std::string module;
    std::string key;
    std::string value;
    std::string shown;
};

class EncoderSet : public testing::TestWithParam<EncoderChange> {};

TEST_P(EncoderSet, ChangesTheSetting)
{
    const EncoderChange& c = GetParam();
    const Finished run = runKyrax(
        {"--simulate", "set", "--network", "eth2", "--module", c.module, c.key, c.value, "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    EXPECT_EQ(rows[0]["settings"][c.key], c.shown);
}

INSTANTIATE_TEST_SUITE_P(Changes, EncoderSet,
                         testing::Values(EncoderChange{"K3LE000102", "direction", "1", "Reversed"},
                                         EncoderChange{"K3LE000102", "preset", "-250", "-250"},
                                         EncoderChange{"K3EI000103", "quadrature_mode", "quadX4", "quadX4"},
                                         EncoderChange{"K3EI000103", "interface_type", "SingleEnded", "SingleEnded"},
                                         EncoderChange{"K3EI000103", "reference_action", "3", "Reset"}));

// A word that is no choice of the kind is a usage error, exit 2, and the message lists the names
// and their numeric forms.
TEST(EncoderSet, RefusesAValueTheKindDoesNotTake)
{
    const Finished run =
        runKyrax({"--simulate", "set", "--network", "eth2", "--module", "K3LE000102", "direction", "Sideways"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "direction takes Normal or Reversed (or 0, 1), not \"Sideways\"")) << run.err;
}

// `args` are appended after a fixed prefix of simulate, set and network; `message` need only occur
// somewhere in standard error.
struct Refusal {
    std::vector<std::string> args;
    std::string message;
};

class SetRefusals : public testing::TestWithParam<Refusal> {};

// Every refusal exits 2, names what is taken, and writes nothing to standard output.
TEST_P(SetRefusals, AreUsageErrorsThatSayWhatIsTaken)
{
    std::vector<std::string> args = {"--simulate", "set", "--network", "rs232"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Finished run = runKyrax(args);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, GetParam().message)) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

// The cases are an unknown key with the kind's settings listed, an averaging outside its named
// range, pin8 on a DIOM module, an unnamed debounce, no --module and two --module options.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetRefusals,
    testing::Values(
        Refusal{{"--module", "K2DP000303", "colour", "red"},
                "a DP module has no setting \"colour\"; its settings: resolution, averaging"},
        Refusal{{"--module", "K2DP000303", "averaging", "3"}, "averaging takes average1 to average256"},
        Refusal{{"--module", "K2DO000302", "pin8_config", "output"}, "a DIOM module has no setting \"pin8_config\""},
        Refusal{{"--module", "K2DO000302", "debounce", "7"}, "debounce takes None, Time5ms, Time10ms"},
        Refusal{{"resolution", "16"}, "--module is required"},
        Refusal{{"--module", "0", "--module", "1", "resolution", "16"}, "give exactly one --module"}));

// Values are compared as strings even where they are numbers, such as limit_high "0.03" and
// level_cut_time "300".
TEST(Settings, ScanShowsTheGaugeAndLaserSettings)
{
    const Finished run = runKyrax({"--simulate", "scan", "--network", "eth2", "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Settings are keyed by identity; if an identity repeated, the later module's settings would
    // be kept.
    std::map<std::string, nlohmann::json> byIdentity;
    for (const auto& module : parseJsonLines(run.out))
        byIdentity[module["identity"]] = module["settings"];
    const nlohmann::json gauge = byIdentity["K3AG000105"];
    EXPECT_EQ(gauge["display_units"], "mm");
    EXPECT_EQ(gauge["limit_high"], "0.03");
    EXPECT_EQ(gauge["pressure"], "2.15");
    EXPECT_EQ(gauge["mastered"], "no");
    EXPECT_EQ(gauge["output_pressure"], "off");
    EXPECT_EQ(byIdentity["K3LA000106"]["measuring_rate"], "rate2kHz");
    EXPECT_EQ(byIdentity["K3LA000106"]["beam"], "on");
    EXPECT_EQ(byIdentity["K3LH000107"]["filter"], "Filter200Hz");
    EXPECT_EQ(byIdentity["K3LH000107"]["level_cut_time"], "300");
}

// Read as in EncoderChange: shown is what set reports after the change.
struct Change {
    std::string identity, key, value, shown;
};

class GaugeAndLaserChanges : public testing::TestWithParam<Change> {};

TEST_P(GaugeAndLaserChanges, AreMadeOnTheModuleAndShown)
{
    const Change& c = GetParam();
    const Finished run = runKyrax(
        {"--simulate", "set", "--network", "eth2", "--module", c.identity, c.key, c.value, "--format", "json"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto rows = parseJsonLines(run.out);
    ASSERT_EQ(rows.size(), 1u) << run.out;
    EXPECT_EQ(rows[0]["settings"][c.key], c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeAndLaserChanges,
    testing::Values(Change{"K3AG000105", "display_units", "inches", "inches"},
                    Change{"K3AG000105", "limit_low", "-0.045", "-0.045"},
                    Change{"K3LA000106", "measuring_rate", "rate4kHz", "rate4kHz"},
                    Change{"K3LH000107", "beam", "off", "off"},
                    Change{"K3LH000107", "filter", "Filter1Hz", "Filter1Hz"}));

// Same checks as SetRefusals but on eth2, and standard output is not checked.
class GaugeAndLaserRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(GaugeAndLaserRefusals, NameWhatIsTaken)
{
    std::vector<std::string> args = {"--simulate", "set", "--network", "eth2"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const Finished run = runKyrax(args);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(contains(run.err, GetParam().message)) << run.err;
}

// level_cut_time 10001 is one above its range, and "1,5" uses a comma. pressure is refused on the
// AGM module although the scan test above reads a pressure value from K3AG000105, so a setting
// shown by scan is not necessarily one that set accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeAndLaserRefusals,
    testing::Values(
        Refusal{{"--module", "K3LA000106", "measuring_rate", "rate250Hz"},
                "measuring_rate takes rate2kHz or rate4kHz, not \"rate250Hz\""},
        Refusal{{"--module", "K3LH000107", "level_cut_time", "10001"}, "level_cut_time takes a whole number from 0 to 10000"},
        Refusal{{"--module", "K3AG000105", "limit_high", "1,5"}, "limit_high takes a number in the display unit"},
        Refusal{{"--module", "K3AG000105", "pressure", "3"},
                "a AGM module has no setting \"pressure\"; its settings: resolution, averaging, display_units"}));

} // namespace
