// kyrax save and kyrax load against the built-in bench: a saved document,
// edited as a user would, brings its names and settings back in the next run.
#include "KyraxProcess.h"
#include "ParsedOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

using namespace KyraxCliTest;
namespace fs = std::filesystem;

namespace {

class Workspace {
public:
    Workspace()
    {
        std::string pattern = (fs::temp_directory_path() / "kyrax-documents-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary directory");
        dir = pattern;
    }
    ~Workspace()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& name, const std::string& text) const
    {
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
    const std::size_t at = document.find("<Module_Identity>" + identity);
    const std::size_t start = at == std::string::npos ? at : document.rfind("<Module_", at - 1);
    if (start == std::string::npos)
        throw std::runtime_error(identity + " is not in the document");
    const std::string element = document.substr(start + 1, document.find('>', start) - start - 1);
    const std::size_t end = document.find("</" + element + ">", at);
    return document.substr(0, start) + change(document.substr(start, end - start)) + document.substr(end);
}

TEST(DocumentCommand, SaveThenLoadRestoresEveryModuleWithItsNameAndSettings)
{
    Workspace work;
    const Finished saved = runKyrax({"--simulate", "save", work.path("net.xml"), "--format", "json"});
    ASSERT_FALSE(saved.timedOut);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const auto networks = parseJsonLines(saved.out);
    ASSERT_EQ(networks.size(), 4u) << saved.out;
    int savedModules = 0;
    for (const auto& network : networks) {
        const std::string file = network["file"];
        EXPECT_EQ(file, work.path("net." + std::to_string(int(network["network"])) + ".xml"));
        savedModules += int(network["modules"]);
    }

    // What a user changes in the serial network's document comes back.
    std::string document = work.read("net.2.xml");
    document = editModule(document, "K2DP000303", [](std::string m) {
        m = std::regex_replace(m, std::regex("<Module_Name></Module_Name>"), "<Module_Name>bore_2 left</Module_Name>");
        m = std::regex_replace(m, std::regex("<Averaging>[^<]*</Averaging>"), "<Averaging>average64</Averaging>");
        return std::regex_replace(m, std::regex("<Resolution>[^<]*</Resolution>"), "<Resolution>res18Bit</Resolution>");
    });
    work.write("net.2.xml", document);

    const Finished loaded = runKyrax({"--simulate", "load", work.path("net.xml"), "--format", "json"});
    ASSERT_FALSE(loaded.timedOut);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    const auto modules = parseJsonLines(loaded.out);
    EXPECT_EQ(int(modules.size()), savedModules) << loaded.out;
    int edited = 0;
    for (const auto& module : modules) {
        SCOPED_TRACE(module.dump());
        EXPECT_TRUE(contains(work.read("net." + std::to_string(int(module["network"])) + ".xml"),
                             "<Module_Identity>" + std::string(module["identity"])));
        if (module["identity"] == "K2DP000303") {
            ++edited;
            EXPECT_EQ(module["name"], "bore_2 left");
            EXPECT_EQ(module["settings"]["averaging"], "average64");
            EXPECT_EQ(module["settings"]["resolution"], "res18Bit");
        }
    }
    EXPECT_EQ(edited, 1);
}

TEST(DocumentCommand, OneNetworkReadsTheFileItself)
{
    Workspace work;
    const Finished saved = runKyrax({"--simulate", "save", "--network", "rs232", work.path("serial.xml")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const Finished loaded =
        runKyrax({"--simulate", "load", "--network", "rs232", work.path("serial.xml"), "--format", "csv"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    const auto rows = parseCsvRecords(loaded.out);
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
    if (!GetParam().document.empty())
        work.write("doc.xml", GetParam().document);
    std::vector<std::string> args = {"--simulate"};
    for (const std::string& arg : GetParam().args)
        args.push_back(std::regex_replace(arg, std::regex("DIR/"), work.path("")));
    const Finished run = runKyrax(args);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_TRUE(contains(run.err, GetParam().message)) << run.err;
}

const std::string NotOnTheBus = "<?xml version=\"1.0\"?>\n<Network_x005fserial><Modules><Module_0>"
                                "<Module_Identity>K9DP999999</Module_Identity></Module_0></Modules>"
                                "</Network_x005fserial>\n";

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
