// Which device nodes are offered as serial ports, on a made-up /dev.
#include <kyraxregistration/SerialPorts.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace KyraxRegistration;
namespace fs = std::filesystem;

namespace {

// Each test gets its own per-process directory standing in for /dev, removed in TearDown.
class SerialPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev = fs::temp_directory_path() / ("kyrax-fake-dev-" + std::to_string(::getpid()));
        fs::create_directories(dev);
    }
    void TearDown() override { fs::remove_all(dev); }

    // Writes an empty regular file; listing goes by name and the probe's answer, not by a real
    // device.
    void node(const std::string& name) { std::ofstream(dev / name) << ""; }

    // The probe notes each file name it is asked about. It returns the type from portTypes, or
    // nullopt for a name not in the map, which stands for a node that fails to open.
    std::vector<std::string> list()
    {
        return listSerialPorts(dev.string(), [this](const std::string& path) -> std::optional<int> {
            probed.push_back(fs::path(path).filename().string());
            auto found = portTypes.find(fs::path(path).filename().string());
            if (found == portTypes.end())
                return std::nullopt;
            return found->second;
        });
    }

    fs::path dev;
    std::map<std::string, int> portTypes;
    std::vector<std::string> probed;
};

// ttyS0 (type 4) and ttySX (type 1) are listed. ttyS5 (type 0) and ttyS7 (fails to open) are not.
// Both ttyUSB nodes are listed without a probe, while ttyACM0, tty1 and console are left out.
TEST_F(SerialPorts, OnlyRealUartsAndEveryUsbAdapterAreListed)
{
    for (const char* name : {"ttyS0", "ttyS5", "ttyS7", "ttyUSB0", "ttyUSB1", "ttyACM0", "tty1", "console", "ttySX"})
        node(name);
    portTypes = {{"ttyS0", 4}, {"ttyS5", 0}, {"ttySX", 1}};  // ttyS7 does not open
    portTypes["ttyUSB1"] = 0;                                  // never asked: USB adapters always count

    const std::vector<std::string> ports = list();

    // Reverse directory order, as each port goes in at the top of the list.
    std::vector<std::string> expected;
    // Directory order is unspecified, so the expected list is built from the same iteration as the
    // listing.
    for (const auto& entry : fs::directory_iterator(dev)) {
        const std::string name = entry.path().filename().string();
        if (name == "ttyS0" || name == "ttySX" || name == "ttyUSB0" || name == "ttyUSB1")
            expected.insert(expected.begin(), "/dev/" + name);
    }
    EXPECT_EQ(ports, expected);
    // Only the four ttyS-prefixed names are probed: ttyS0, ttyS5, ttyS7 and ttySX.
    for (const std::string& name : probed)
        EXPECT_EQ(name.rfind("ttyS", 0), 0u) << name << " was probed";
    EXPECT_EQ(probed.size(), 4u);
}

TEST_F(SerialPorts, AMissingDirectoryListsNothing)
{
    // A directory that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(listSerialPorts((dev / "absent").string()).empty());
}

} // namespace
