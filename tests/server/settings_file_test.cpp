/*
 * Tests the settings-file reader. Each test writes XML into its own temporary directory, reads it
 * with readSingleConfigurationFile or readConfigurationFiles into a list of KyraxNetwork objects,
 * and checks the resulting names, kinds, configuration fields and indices. SetUp saves HOME and
 * TearDown restores or unsets it, because several tests point HOME at the temporary directory to
 * place the per-user file there. The cases cover defaults, duplicate children, rejected controller
 * types, broken or missing files, numbers that fail to parse, external entities, and the
 * KyraxNetworks registry built from these files.
 */
#include <KyraxLibrary/KyraxLibrary.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace KyraxLibrary;
namespace fs = std::filesystem;

namespace {

using NetworkList = std::vector<std::unique_ptr<KyraxNetwork>>;

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id plus the test name keep separate tests and concurrent runs from sharing a
        // directory.
        dir = fs::temp_directory_path() /
              ("kyrax-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // If HOME is unset, savedHome stays empty and TearDown unsets HOME again rather than
        // leaving a test's value behind.
        if (const char* home = std::getenv("HOME"))
            savedHome = home;
    }
    void TearDown() override
    {
        if (savedHome)
            ::setenv("HOME", savedHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        fs::remove_all(dir);
    }

    // Wraps the given network elements in a settings document. Parent folders are created so
    // nested names such as the per-user path work. Returns the path to hand to read.
    std::string write(const std::string& name, const std::string& networks)
    {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "<?xml version=\"1.0\"?>\n<settings><networks>" << networks
                            << "</networks></settings>\n";
        return path.string();
    }

    // readSingleConfigurationFile appends to the list it is given, so each call here starts from
    // an empty one.
    NetworkList read(const std::string& path)
    {
        NetworkList networks;
        readSingleConfigurationFile(path, networks);
        return networks;
    }

    fs::path dir;
    std::optional<std::string> savedHome;
};

} // namespace

TEST_F(SettingsFile, SerialNetworkTakesDefaultsForAbsentChildren)
{
    auto networks = read(write("a.xml", R"(<network controllertype="RS232IM"><networkname>Bench A</networkname></network>)"));
    ASSERT_EQ(networks.size(), 1u);
    auto* config = networks[0]->Configuration();
    EXPECT_EQ(networks[0]->NetworkName(), "Bench A");
    EXPECT_EQ(networks[0]->NetworkType(), eNetworkType::RS232IM_Mk2);
    // The serial network has no comport or baud child, so the defaults apply.
    EXPECT_EQ(config->SerialPortName, "/dev/ttyS0");
    EXPECT_EQ(config->BaudRate, 115200);
    EXPECT_FALSE(networks[0]->IsConnected());
}

TEST_F(SettingsFile, EachKindTakesItsOwnChildrenOnly)
{
    // Children that belong to another kind are ignored, such as an address on the serial network
    // or a baud on VIVED. A WIM network without a channel gets 5, and " 7 " is read as 7 despite
    // its spaces.
    auto networks = read(write("a.xml", R"(
        <network controllertype="RS232IM"><networkname>serial</networkname><comport>/dev/ttyUSB3</comport><baud>57600</baud><address>ignored</address></network>
        <network controllertype="VIVED"><networkname>eth</networkname><address>192.0.2.7</address><baud>9600</baud></network>
        <network controllertype="WIM"><networkname>bt</networkname><address>00:11:22:33:44:55</address></network>
        <network controllertype="WIM"><address>00:11:22:33:44:66</address><channel> 7 </channel></network>)"));
    ASSERT_EQ(networks.size(), 4u);
    EXPECT_EQ(networks[0]->Configuration()->SerialPortName, "/dev/ttyUSB3");
    EXPECT_EQ(networks[0]->Configuration()->BaudRate, 57600);
    EXPECT_EQ(networks[1]->NetworkType(), eNetworkType::VIVED);
    EXPECT_EQ(networks[1]->Configuration()->IPAddress, "192.0.2.7");
    EXPECT_EQ(networks[2]->NetworkType(), eNetworkType::WIMV2);
    EXPECT_EQ(networks[2]->Configuration()->BluetoothAddress, "00:11:22:33:44:55");
    EXPECT_EQ(networks[2]->Configuration()->RfcommChannel, 5);
    EXPECT_EQ(networks[3]->NetworkName(), "");
    EXPECT_EQ(networks[3]->Configuration()->RfcommChannel, 7);
    // NetworkIndex is the position in the list, counted across all kinds.
    for (std::size_t i = 0; i < networks.size(); ++i)
        EXPECT_EQ(networks[i]->Configuration()->NetworkIndex, static_cast<int>(i));
}

TEST_F(SettingsFile, ValuesAreTakenWholeAndTheLaterDuplicateWins)
{
    // Text is kept with its surrounding spaces, the comment is skipped, and the second networkname
    // replaces the first.
    auto networks = read(write("a.xml", R"(<network controllertype="VIVED"><networkname> first </networkname><networkname> second </networkname><!-- note --><address>10.0.0.1</address></network>)"));
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0]->NetworkName(), " second ");
}

TEST_F(SettingsFile, UnknownOrMissingControllerTypesMakeNoNetwork)
{
    // Controller types are matched with exact case, a network needs a controllertype, USBIM
    // produces no network, and only network elements count.
    auto networks = read(write("a.xml", R"(
        <network controllertype="rs232im"><networkname>lower case</networkname></network>
        <network><networkname>no type</networkname></network>
        <network controllertype="USBIM"><networkname>not configurable</networkname></network>
        <other controllertype="RS232IM"/>)"));
    EXPECT_TRUE(networks.empty());
}

TEST_F(SettingsFile, MissingOrMalformedFilesAddNothing)
{
    // A missing file and a truncated one both add nothing. The captured stderr confirms that
    // nothing is printed for the broken file.
    EXPECT_TRUE(read((dir / "absent.xml").string()).empty());
    const fs::path broken = dir / "broken.xml";
    std::ofstream(broken) << "<settings><networks><network controllertype=\"VIVED\">";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(read(broken.string()).empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettingsFile, BadNumberThrowsAndKeepsTheNetworksBeforeIt)
{
    // The bad baud sits in the second network. The first network is already in the list when the
    // exception leaves, and the third is never read.
    const std::string path = write("a.xml", R"(
        <network controllertype="VIVED"><address>10.0.0.1</address></network>
        <network controllertype="RS232IM"><baud>fast</baud></network>
        <network controllertype="VIVED"><address>10.0.0.2</address></network>)");
    NetworkList networks;
    try {
        readSingleConfigurationFile(path, networks);
        FAIL() << "a baud rate without digits must not be accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to parse number.");
    }
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0]->Configuration()->IPAddress, "10.0.0.1");
}

TEST_F(SettingsFile, ExternalEntitiesAreNeitherFetchedNorSubstituted)
{
    const fs::path secret = dir / "secret.txt";
    std::ofstream(secret) << "SECRET";
    const fs::path path = dir / "entity.xml";
    // The document declares an external entity that names a local file and uses it inside
    // networkname. The network is still created, but the file's text must not appear in its name.
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<!DOCTYPE settings [<!ENTITY leak SYSTEM \"file://"
                        << secret.string()
                        << "\">]>\n<settings><networks><network controllertype=\"VIVED\"><networkname>&leak;</networkname>"
                           "<address>10.0.0.1</address></network></networks></settings>\n";
    auto networks = read(path.string());
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0]->NetworkName().find("SECRET"), std::string::npos);
}

TEST_F(SettingsFile, PerUserFileComesFirstAndIndicesContinueAcrossFiles)
{
    ::setenv("HOME", dir.c_str(), 1);
    // With HOME set to the test directory, the per-user path lies under it, while the system path
    // is fixed.
    EXPECT_EQ(userSettingsFilePath(), (dir / ".MarventisMetrology/kyraxlibrarysettings.xml").string());
    EXPECT_EQ(systemSettingsFilePath(), "/etc/kyraxlibrarysettings.xml");
    write(".MarventisMetrology/kyraxlibrarysettings.xml", R"(
        <network controllertype="VIVED"><networkname>user 0</networkname></network>
        <network controllertype="VIVED"><networkname>user 1</networkname></network>)");
    const std::string system = write("system.xml", R"(<network controllertype="RS232IM"><networkname>system</networkname></network>)");

    NetworkList networks;
    // readConfigurationFiles may also read the machine's system file. For that reason only the
    // first two entries are checked exactly, and the count only has to be at least two.
    readConfigurationFiles(networks);
    const std::size_t fromUser = networks.size();
    ASSERT_GE(fromUser, 2u);
    EXPECT_EQ(networks[0]->NetworkName(), "user 0");
    EXPECT_EQ(networks[1]->NetworkName(), "user 1");

    // Reading another file into the same list continues the numbering: the new network's index
    // equals the number of networks already present.
    readSingleConfigurationFile(system, networks);
    ASSERT_EQ(networks.size(), fromUser + 1);
    EXPECT_EQ(networks.back()->NetworkName(), "system");
    EXPECT_EQ(networks.back()->Configuration()->NetworkIndex, static_cast<int>(fromUser));
}

TEST_F(SettingsFile, RegistryRebuildsItsListOnEachScan)
{
    ::setenv("HOME", dir.c_str(), 1);
    write(".MarventisMetrology/kyraxlibrarysettings.xml",
          R"(<network controllertype="VIVED"><networkname>only</networkname></network>)");
    KyraxNetworks registry;
    registry.FindNetworks();
    const unsigned int first = registry.Count();
    ASSERT_GE(first, 1u);
    EXPECT_EQ(registry.Network(0)->NetworkName(), "only");
    EXPECT_FALSE(registry.Network(0)->IsConnected());
    // A second search must give the same count, which shows the list is rebuilt rather than
    // appended to. Asking for one past the last index throws.
    registry.FindNetworks();
    EXPECT_EQ(registry.Count(), first);
    EXPECT_THROW(registry.Network(registry.Count()), std::runtime_error);
}

TEST_F(SettingsFile, WithoutHomeThePerUserFileIsSkipped)
{
    ::unsetenv("HOME");
    // Without HOME the per-user path is empty, and both reading and searching must skip it without
    // throwing.
    EXPECT_EQ(userSettingsFilePath(), "");
    NetworkList networks;
    EXPECT_NO_THROW(readConfigurationFiles(networks));
    KyraxNetworks registry;
    EXPECT_NO_THROW(registry.FindNetworks());
}
