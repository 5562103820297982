// The library builds its networks from the document the registration tool
// writes: the only thing the two share.
#include <kyraxregistration/SettingsDocument.h>

#include <KyraxLibrary/KyraxLibrary.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace KyraxRegistration;
namespace fs = std::filesystem;

namespace {

TEST(LibraryReadsSettings, EveryRegisteredRowBecomesANetworkInDocumentOrder)
{
    // The per-process directory keeps parallel runs apart. writeSettingsDocument creates the
    // missing directory itself.
    const fs::path path = fs::temp_directory_path() /
                          ("kyrax-registration-shared-" + std::to_string(::getpid())) / "kyraxlibrarysettings.xml";
    Registrations registrations;
    registrations.wim = {{"00:11:22:33:44:55", "9", "Tools & gauges"}};
    registrations.serial = {{"/dev/ttyUSB1", "57600", " Line 1 "}, {"/dev/ttyS0", "460800", ""}};
    registrations.ethernet = {{"192.0.2.7", "00-20-4A-01-02-03", "VE20000101", "Line <2>"}};
    writeSettingsDocument(path.string(), registrations);

    std::vector<std::unique_ptr<KyraxLibrary::KyraxNetwork>> networks;
    KyraxLibrary::readSingleConfigurationFile(path.string(), networks);
    // The directory is removed before any assertion, so a failing ASSERT_EQ leaves no file behind.
    fs::remove_all(path.parent_path());

    // Serial rows come first, then Ethernet, then WIM. Names keep their spaces and markup
    // characters, the baud "57600" becomes 57600, the channel "9" becomes 9, and a WIM row is read
    // as a WIMV2 network.
    ASSERT_EQ(networks.size(), 4u);
    EXPECT_EQ(networks[0]->NetworkName(), " Line 1 ");
    EXPECT_EQ(networks[0]->Configuration()->SerialPortName, "/dev/ttyUSB1");
    EXPECT_EQ(networks[0]->Configuration()->BaudRate, 57600);
    EXPECT_EQ(networks[1]->NetworkName(), "");
    EXPECT_EQ(networks[1]->Configuration()->SerialPortName, "/dev/ttyS0");
    EXPECT_EQ(networks[1]->Configuration()->BaudRate, 460800);
    EXPECT_EQ(networks[2]->NetworkType(), KyraxLibrary::eNetworkType::VIVED);
    EXPECT_EQ(networks[2]->NetworkName(), "Line <2>");
    EXPECT_EQ(networks[2]->Configuration()->IPAddress, "192.0.2.7");
    EXPECT_EQ(networks[3]->NetworkType(), KyraxLibrary::eNetworkType::WIMV2);
    EXPECT_EQ(networks[3]->NetworkName(), "Tools & gauges");
    EXPECT_EQ(networks[3]->Configuration()->BluetoothAddress, "00:11:22:33:44:55");
    EXPECT_EQ(networks[3]->Configuration()->RfcommChannel, 9);
}

} // namespace
