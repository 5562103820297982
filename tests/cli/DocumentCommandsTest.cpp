// kyrax save and kyrax load against the built-in bench: a saved document,
// edited as a user would, brings its names and settings back in the next run.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace KyraxCliTest;
namespace fs = std::filesystem;

namespace {

// Owns a fresh temporary directory for one test, made by mkdtemp and removed with everything in it
// when the Workspace is destroyed.
class Workspace {
public:
    Workspace()
    {
        // mkdtemp overwrites the XXXXXX in place, so it is given the string's own writable buffer,
        // and dir is read from pattern afterwards.
        std::string pattern = (fs::temp_directory_path() / "kyrax-documents-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
    }
    ~Workspace()
    {
        std::error_code ignored;
        // Uses the error_code overload so that a failed removal does not throw from the
        // destructor.
        fs::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Opened in binary mode, so the text comes back byte for byte, with no newline translation.
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream is closed and flushed at the end of this statement, so the file is
        // complete before the next kyrax run reads it.
        std::ofstream(path(name), std::ios::binary) << text;
    }

private:
    fs::path dir;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The saved element of the module with this identity, with `change` applied.
std::string editModule(const std::string& document, const std::string& identity,
                       const std::function<std::string(std::string)>& change)
{
    // Finds the module by its identity tag, then the opening tag of the element that encloses it;
    // change receives the span from that opening tag up to its closing tag, and the rest of the
    // document is kept unchanged.
    const std::size_t at = document.find("<Module_Identity>" + identity);
    // The search starts at at - 1 so it skips the identity tag, which itself begins with <Module_;
    // an absent identity leaves start at npos, and the function throws.
    const std::size_t start = at == std::string::npos ? at : document.rfind("<Module_", at - 1);
    if (start == std::string::npos)
        throw std::runtime_error(identity + " is not in the document");
    // The element name is the text between < and >, for example Module_0 from <Module_0>; it is
    // used to find the matching closing tag after the identity.
    const std::string element = document.substr(start + 1, document.find('>', start) - start - 1);
    const std::size_t end = document.find("</" + element + ">", at);
    return document.substr(0, start) + change(document.substr(start, end - start)) + document.substr(end);
}

TEST(DocumentCommand, SaveThenLoadRestoresEveryModuleWithItsNameAndSettings)
{
    Workspace work;
    // Saving to net.xml writes one document per network, net.<n>.xml, and reports one row per
    // network with its file and module count.
    const Finished saved = runKyrax({"--simulate", "save", work.path("net.xml"), "--format", "json"});
    ASSERT_FALSE(saved.timedOut);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto networks = parseJsonLines(saved.out);
    ASSERT_EQ(networks.size(), 4u) << saved.out;
    int savedModules = 0;
    for (const auto& network : networks) {
        const std::string file = network["file"];
        // For example the row for network 2 must name net.2.xml in the workspace.
        EXPECT_EQ(file, work.path("net." + std::to_string(int(network["network"])) + ".xml"));
        // The total is the number of rows the later load must report.
        savedModules += int(network["modules"]);
    }

    // What a user changes in the serial network's document comes back.
    std::string document = work.read("net.2.xml");
    document = editModule(document, "K2DP000303", [](std::string m) {
        // This pattern matches only an empty saved name, so the name check below passes only if
        // the module was saved without a name.
        m = std::regex_replace(m, std::regex("<Module_Name></Module_Name>"), "<Module_Name>bore_2 left</Module_Name>");
        m = std::regex_replace(m, std::regex("<Averaging>[^<]*</Averaging>"), "<Averaging>average64</Averaging>");
        return std::regex_replace(m, std::regex("<Resolution>[^<]*</Resolution>"), "<Resolution>res18Bit</Resolution>");
    });
    work.write("net.2.xml", document);

    // Given net.xml, load reads the per-network files that save wrote next to it.
    const Finished loaded = runKyrax({"--simulate", "load", work.path("net.xml"), "--format", "json"});
    ASSERT_FALSE(loaded.timedOut);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    const auto modules = parseJsonLines(loaded.out);
    EXPECT_EQ(int(modules.size()), savedModules) << loaded.out;
    int edited = 0;
    for (const auto& module : modules) {
        SCOPED_TRACE(module.dump());
        // Each loaded module must appear in the saved document of the network it is reported on.
        EXPECT_TRUE(contains(work.read("net." + std::to_string(int(module["network"])) + ".xml"),
                             "<Module_Identity>" + std::string(module["identity"])));
        if (module["identity"] == "K2DP000303") {
            ++edited;
            EXPECT_EQ(module["name"], "bore_2 left");
            EXPECT_EQ(module["settings"]["averaging"], "average64");
            EXPECT_EQ(module["settings"]["resolution"], "res18Bit");
        }
    }
    // The edited module must be loaded exactly once.
    EXPECT_EQ(edited, 1);
}

// One change per module kind of the built-in bench: the element edited in the
// saved document, the value written there, and the setting (as the tool
// shows it) that must come back with that value.
struct KindChange {
    std::string identity;
    std::string element;
    std::string value;
    std::string setting; // empty: the change is the module's name
};

// Identities are looked up in whichever saved document contains them, so the entries may span
// several networks.
const std::vector<KindChange> EveryKindChange = {
    {"K3DP000101", "Averaging", "average64", "averaging"},
    {"K3LE000102", "Direction", "Reversed", "direction"},
    {"K3EI000103", "QuadratureMode", "quadX4", "quadrature_mode"},
    {"K3D2000104", "OutputMode", "TTL", "output_mode"},
    {"K3AG000105", "RotateDisplay", "Rotate270", "rotate_display"},
    {"K3LA000106", "Averaging", "average128", "averaging"},
    {"K3LH000107", "Resolution", "res16Bit", "resolution"},
    {"K3DI000201", "ReadMode", "ReadOnSwitch", "read_mode"},
    {"K3LI000202", "RefAction", "Reset", "reference_action"},
    {"K3AI000203", "Averaging", "average8", "averaging"},
    {"K3LT000204", "Averaging", "average2", "averaging"},
    {"K3WC000205", "Module_Name", "hand tools_1", ""},
    {"K2DO000302", "DebounceTime", "Time50ms", "debounce"},
};

// Settings that follow the gauged part rather than the module's set-up.
bool isMeasured(const std::string& setting) { return setting == "pressure"; }

// A scan row of a hand tool's channel, which has no generation of its own.
bool isToolChannel(const nlohmann::json& row)
{
    // Only rows with a generation key can be tool channels: a non-string or empty generation marks
    // one, and rows with no generation key are kept as modules.
    return row.contains("generation") && (!row["generation"].is_string() || row["generation"] == "");
}

// Every module of the built-in bench, by identity, with its settings as the
// tool shows them.
std::map<std::string, nlohmann::json> settingsByIdentity(const std::vector<nlohmann::json>& rows)
{
    // emplace keeps the first row seen when an identity appears twice.
    std::map<std::string, nlohmann::json> settings;
    for (const auto& row : rows)
        if (!isToolChannel(row))
            settings.emplace(row["identity"].get<std::string>(), row["settings"]);
    return settings;
}

TEST(DocumentCommand, EveryKindOfTheBuiltInBenchGetsItsChangedSettingBackAndKeepsTheOthers)
{
    Workspace work;
    const Finished scanned = runKyrax({"--simulate", "scan", "--format", "json"});
    ASSERT_FALSE(scanned.timedOut);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    const auto before = settingsByIdentity(parseJsonLines(scanned.out));
    for (const KindChange& change : EveryKindChange) {
        ASSERT_TRUE(before.count(change.identity)) << change.identity << " not scanned: " << scanned.out;
        if (!change.setting.empty()) {
            // The new value must differ from the scanned one, otherwise a load that ignored the
            // edit would still pass; a missing setting reads as an empty string here.
            ASSERT_NE(before.at(change.identity).value(change.setting, ""), change.value)
                << change.identity << " already has the value the test gives it";
        }
    }

    const Finished saved = runKyrax({"--simulate", "save", work.path("net.xml")});
    ASSERT_FALSE(saved.timedOut);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // Networks 0 to 3 match the four documents the first test shows save writing.
    for (int network = 0; network < 4; ++network) {
        const std::string file = "net." + std::to_string(network) + ".xml";
        std::string document = work.read(file);
        for (const KindChange& change : EveryKindChange) {
            // The trailing < makes the identity match whole, so one identity cannot match as the
            // prefix of a longer one.
            if (!contains(document, "<Module_Identity>" + change.identity + "<"))
                continue;
            document = editModule(document, change.identity, [&](const std::string& m) {
                const std::regex element("<" + change.element + ">[^<]*</" + change.element + ">");
                // A missing element is recorded as a failure, and the module text is then returned
                // unchanged.
                EXPECT_TRUE(std::regex_search(m, element)) << change.identity << " saved no " << change.element;
                return std::regex_replace(m, element,
                                          "<" + change.element + ">" + change.value + "</" + change.element + ">");
            });
        }
        work.write(file, document);
    }

    const Finished loaded = runKyrax({"--simulate", "load", work.path("net.xml"), "--format", "json"});
    ASSERT_FALSE(loaded.timedOut);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    const auto rows = parseJsonLines(loaded.out);
    const auto after = settingsByIdentity(rows);
    EXPECT_EQ(after.size(), before.size()) << loaded.out;
    for (const auto& [identity, shown] : before) {
        SCOPED_TRACE(identity);
        ASSERT_TRUE(after.count(identity)) << "not loaded";
        // Expected settings are the scanned ones with only this module's edit applied, so every
        // other setting must come back as it was.
        nlohmann::json expected = shown;
        for (const KindChange& change : EveryKindChange)
            if (change.identity == identity && !change.setting.empty())
                expected[change.setting] = change.value;
        for (const auto& [setting, value] : expected.items()) {
            if (!isMeasured(setting)) {
                // A setting missing after the load reads as null and so differs from any scanned
                // value.
                EXPECT_EQ(after.at(identity).value(setting, nlohmann::json()), value) << setting;
            }
        }
    }
    // The name change has an empty setting, so it is checked here on the row's name instead.
    for (const auto& row : rows) {
        if (row["identity"] == "K3WC000205") {
            EXPECT_EQ(row["name"], "hand tools_1");
        }
    }
}

TEST(DocumentCommand, OneNetworkReadsTheFileItself)
{
    Workspace work;
    // With --network the path is used as given, not expanded into net.<n>.xml.
    const Finished saved = runKyrax({"--simulate", "save", "--network", "rs232", work.path("serial.xml")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const Finished loaded =
        runKyrax({"--simulate", "load", "--network", "rs232", work.path("serial.xml"), "--format", "csv"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    const auto rows = parseCsvRecords(loaded.out);
    // The rs232 network is reported as network 2 and loads three modules.
    ASSERT_EQ(rows.size(), 3u) << loaded.out;
    for (const auto& row : rows)
        EXPECT_EQ(row.at("network"), "2");
}

struct Failing {
    std::string title;
    std::string document; // written to doc.xml first when not empty
    std::vector<std::string> args;
    int exitCode;
    std::string message;
};

class DocumentCommandFailures : public testing::TestWithParam<Failing> {};

TEST_P(DocumentCommandFailures, SayWhatWentWrong)
{
    Workspace work;
    // An empty document writes no file, which is how the missing-document case gets its missing
    // file.
    if (!GetParam().document.empty())
        work.write("doc.xml", GetParam().document);
    std::vector<std::string> args = {"--simulate"};
    for (const std::string& arg : GetParam().args)
        args.push_back(std::regex_replace(arg, std::regex("DIR/"), work.path("")));
    const Finished run = runKyrax(args);
    ASSERT_FALSE(run.timedOut);
    // Exit code 2 for a document that cannot be read or parsed, 1 for a failure while adding
    // modules or saving.
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_TRUE(contains(run.err, GetParam().message)) << run.err;
}

// A serial network document naming one module identity that the simulated bus does not have.
const std::string NotOnTheBus = "<?xml version=\"1.0\"?>\n<Network_x005fserial><Modules><Module_0>"
                                "<Module_Identity>K9DP999999</Module_Identity></Module_0></Modules>"
                                "</Network_x005fserial>\n";

// Each case is named after its title, so a failing case is reported as, for example,
// Cases/DocumentCommandFailures.SayWhatWentWrong/MalformedDocument.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentCommandFailures,
    testing::Values(
        Failing{"MissingDocument", "", {"load", "--network", "rs232", "DIR/doc.xml"}, 2,
                "cannot read the network document"},
        Failing{"MalformedDocument", "<Network><Modules>\n</Network>", {"load", "--network", "rs232", "DIR/doc.xml"},
                2, "is not well-formed XML at line 2"},
        Failing{"ModuleNotOnTheBus", NotOnTheBus, {"load", "--network", "rs232", "DIR/doc.xml"}, 1,
                "Module Identity K9DP999999. Unable to add module."},
        Failing{"UnwritableFile", "", {"save", "--network", "rs232", "DIR/no-such-directory/doc.xml"}, 1,
                "cannot save to"}),
    [](const testing::TestParamInfo<Failing>& info) { return info.param.title; });

} // namespace
