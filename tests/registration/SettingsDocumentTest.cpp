// The settings document as the registration tool writes it, byte for byte,
// and how it is read back.
#include <kyraxregistration/SettingsDocument.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace KyraxRegistration;
namespace fs = std::filesystem;

namespace {

// Reads in binary mode so the comparison is byte for byte, with no newline translation.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsDocument, NoRegistrationWritesAnEmptyNetworksElement)
{
    // With no rows the networks element is written self-closing. Each nesting level adds one space
    // of indent, and the text ends with a newline.
    EXPECT_EQ(settingsDocumentText({}),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<settings>\n"
              " <networks/>\n"
              "</settings>\n");
}

// The fields are filled WIM first, yet the output groups serial, then Ethernet, then WIM, each in
// vector order. An empty name is written as `<networkname/>`.
TEST(SettingsDocument, SerialThenEthernetThenWimEachInTableOrder)
{
    Registrations registrations;
    registrations.wim = {{"00:11:22:33:44:55", "5", "Tools A"}, {"00:11:22:33:44:66", "7", ""}};
    registrations.ethernet = {{"192.0.2.7", "00-20-4A-01-02-03", "VE20000101", "Line 2"}};
    registrations.serial = {{"/dev/ttyUSB0", "115200", "Line 1"}};
    EXPECT_EQ(settingsDocumentText(registrations),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<settings>\n"
              " <networks>\n"
              "  <network controllertype=\"RS232IM\">\n"
              "   <networkname>Line 1</networkname>\n"
              "   <comport>/dev/ttyUSB0</comport>\n"
              "   <baud>115200</baud>\n"
              "  </network>\n"
              "  <network controllertype=\"VIVED\">\n"
              "   <networkname>Line 2</networkname>\n"
              "   <address>192.0.2.7</address>\n"
              "   <mac>00-20-4A-01-02-03</mac>\n"
              "   <moduleid>VE20000101</moduleid>\n"
              "  </network>\n"
              "  <network controllertype=\"WIM\">\n"
              "   <networkname>Tools A</networkname>\n"
              "   <address>00:11:22:33:44:55</address>\n"
              "   <channel>5</channel>\n"
              "  </network>\n"
              "  <network controllertype=\"WIM\">\n"
              "   <networkname/>\n"
              "   <address>00:11:22:33:44:66</address>\n"
              "   <channel>7</channel>\n"
              "  </network>\n"
              " </networks>\n"
              "</settings>\n");
}

// '&', '<' and '>' are escaped, but quotes and apostrophes are not. Spaces stay as they are. CR
// becomes "&#13;" so it survives reading, while LF is kept raw. The control byte 0x07 is dropped,
// and a lone 0xFF becomes the UTF-8 replacement character EF BF BD.
TEST(SettingsDocument, NamesAreEscapedAndReadBackUnchanged)
{
    struct Case {
        std::string name;
        std::string written;  // as it appears between the tags
        std::string readBack;
    };
    const Case cases[] = {
        {"A & B <line>", "A &amp; B &lt;line&gt;", "A & B <line>"},
        {"  padded  ", "  padded  ", "  padded  "},
        {"Mess\xC3\xA9 \"q\" 'a'", "Mess\xC3\xA9 \"q\" 'a'", "Mess\xC3\xA9 \"q\" 'a'"},
        {"cr\rlf\n", "cr&#13;lf\n", "cr\rlf\n"},
        {"bell\x07", "bell", "bell"},
        {"bad\xFF", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Registrations registrations;
        // An Ethernet row with an empty MAC and identity is still written and read back.
        registrations.ethernet = {{"192.0.2.9", "", "", c.name}};
        const std::string text = settingsDocumentText(registrations);
        EXPECT_NE(text.find("<networkname>" + c.written + "</networkname>"), std::string::npos) << text;
        const Registrations read = parseSettingsDocument(text);
        ASSERT_EQ(read.ethernet.size(), 1u) << text;
        EXPECT_EQ(read.ethernet[0].networkName, c.readBack);
        EXPECT_EQ(read.ethernet[0].address, "192.0.2.9");
    }
}

// Unknown elements and extra children are ignored. controllertype must match exactly, so "rs232im"
// and a network with no type are dropped. A repeated channel keeps the last value ("4"). Comments
// are skipped, and a missing name reads as empty.
TEST(SettingsDocument, ReadingIsTolerant)
{
    const Registrations read = parseSettingsDocument(R"(<?xml version="1.0"?>
<settings><other/><networks>
  <network controllertype="RS232IM"><comport>/dev/ttyS1</comport><baud>9600</baud><extra>x</extra></network>
  <network controllertype="rs232im"><comport>/dev/ttyS2</comport></network>
  <network><comport>/dev/ttyS3</comport></network>
  <network controllertype="WIM"><address>00:11:22:33:44:55</address><channel>3</channel><channel>4</channel></network>
  <!-- a comment -->
</networks></settings>)");
    ASSERT_EQ(read.serial.size(), 1u);
    EXPECT_EQ(read.serial[0].device, "/dev/ttyS1");
    EXPECT_EQ(read.serial[0].baud, "9600");
    EXPECT_EQ(read.serial[0].networkName, "");
    ASSERT_EQ(read.wim.size(), 1u);
    EXPECT_EQ(read.wim[0].channel, "4");
    EXPECT_TRUE(read.ethernet.empty());

    // Each document is empty, unclosed, under the wrong root, or refers to an external file in an
    // address. Reading must not throw or yield serial or WIM rows, and no address may hold the
    // referenced file's text.
    for (const char* broken : {"", "<settings><networks>", "<other><networks><network controllertype=\"VIVED\"/></networks></other>",
                               "<!DOCTYPE s [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><settings><networks><network "
                               "controllertype=\"VIVED\"><address>&e;</address></network></networks></settings>"}) {
        const Registrations none = parseSettingsDocument(broken);
        for (const auto& ethernet : none.ethernet)
            EXPECT_EQ(ethernet.address.find("root"), std::string::npos) << broken;
        EXPECT_TRUE(none.serial.empty() && none.wim.empty()) << broken;
    }
}

// The directory is cleared first so both directories are created here. Each must end with mode
// 0700.
TEST(SettingsDocument, WritingCreatesThePrivateDirectoryAndReplacesTheFile)
{
    const fs::path home = fs::temp_directory_path() / ("kyrax-registration-home-" + std::to_string(::getpid()));
    fs::remove_all(home);
    const fs::path path = home / ".MarventisMetrology" / "kyraxlibrarysettings.xml";

    Registrations first;
    first.serial = {{"/dev/ttyUSB0", "9600", "long name that makes the first file longer"}};
    writeSettingsDocument(path.string(), first);
    struct stat info {};
    for (const fs::path& made : {home, path.parent_path()}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }

    // The first file is longer, so any leftover tail would make the text differ from the empty
    // document.
    writeSettingsDocument(path.string(), {});
    EXPECT_EQ(fileText(path), settingsDocumentText({}));

    // Once the directory is read-only, writing into it throws, unless the process runs as root.
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        // root writes anyway
        EXPECT_THROW(writeSettingsDocument((path.parent_path() / "other.xml").string(), {}), std::runtime_error);
    }
    std::ofstream(home / "plain-file") << "x";
    // A path through a regular file cannot be created, so the write throws.
    EXPECT_THROW(writeSettingsDocument((home / "plain-file" / "x" / "s.xml").string(), {}), std::runtime_error);
    // Write permission comes back before remove_all, so it can delete the file inside.
    fs::permissions(path.parent_path(), fs::perms::owner_all);
    fs::remove_all(home);
}

// With HOME set, the path sits under it. With HOME unset, the path is empty. HOME is put back only
// if it was set at the start.
TEST(SettingsDocument, UserPathFollowsHome)
{
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved ? saved : "";
    ::setenv("HOME", "/home/gauge", 1);
    EXPECT_EQ(userSettingsPath(), "/home/gauge/.MarventisMetrology/kyraxlibrarysettings.xml");
    ::unsetenv("HOME");
    EXPECT_EQ(userSettingsPath(), "");
    if (saved)
        ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
