// What the end-to-end dynamic tests share: a simulated "ETH2" controller
// whose modules number their dynamic readings, the settings of one
// collection, and the check that a collection holds the numbered readings
// with nothing lost, repeated or out of order; and the fixture of the tests
// that share one such network.
#pragma once

#include "KyraxDynamic.h"
#include "KyraxDynamicData.h"
#include "SimulatedNetwork.h"

#include <string>
#include <vector>

namespace KyraxTest {

// The simulator's numbered readings: the module at collection index m
// reports at sample k the value (k + 1000 m) mod 0x200000.
inline std::int32_t sequenceValue(int sample, int module)
{
    return std::int32_t((std::uint32_t(sample) + 1000u * std::uint32_t(module)) % 0x200000u);
}

// Third-generation probes, which run every dynamic rate.
inline std::vector<kyraxsim::ModuleSpec> streamingProbes(int count)
{
    std::vector<kyraxsim::ModuleSpec> modules;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i + 1);
        modules.push_back(moduleSpec(kyraxsim::ModuleKind::DP, "K3DP" + std::string(6 - number.size(), '0') + number));
    }
    return modules;
}

// A streaming controller whose modules number their readings: an "ETH2"
// Ethernet controller, or a USB controller (firmware 1.18, so its stream
// carries packet numbers and CRCs).
inline kyraxsim::ControllerSpec streamingController(int modules, const std::string& name = "eth",
                                                   kyraxsim::ControllerKind kind = kyraxsim::ControllerKind::Ethernet)
{
    kyraxsim::ControllerSpec c = kind == kyraxsim::ControllerKind::Usb ? usbController(streamingProbes(modules))
                                                                       : ethernetController(streamingProbes(modules));
    c.name = name;
    c.sequenceReadings = true;
    return c;
}

struct Collection {
    KyraxLibrary::eDynamicRate rate = KyraxLibrary::eDynamicRate::Rate4K;
    int modules = 1;
    int interval = 0; // microseconds; 0: the rate's own
    int size = 0;     // samples; 0: until stopped
};

// Settles the collection's settings and prepares the modules.
inline void prepare(KyraxLibrary::KyraxDynamic& dynamic, const Collection& c)
{
    dynamic.setNumberOfModules(c.modules);
    dynamic.setDynamicRate(c.rate);
    dynamic.setDynamicInterval(c.interval);
    dynamic.setCollectionSize(c.size);
    dynamic.setEnabled(true);
    dynamic.Prepare();
}

inline bool waitComplete(KyraxLibrary::KyraxDynamic& dynamic,
                         std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return waitUntil([&] { return dynamic.DynamicState() == KyraxLibrary::eDynamicState::Complete; }, limit);
}

// Every collected reading is the numbered one for its sample and module; a
// lost, repeated or misplaced sample shows as the first reading out of
// place.
inline void expectSequence(const KyraxLibrary::KyraxDynamicData& data)
{
    for (int k = 0; k < data.ReadingCount(); ++k)
        for (int m = 0; m < data.ModuleCount(); ++m) {
            const KyraxLibrary::ModuleReading reading = data.GetItem(m, k);
            if (reading.error != KyraxLibrary::eKyraxErrors::NoError || reading.counts != sequenceValue(k, m)) {
                ADD_FAILURE() << "sample " << k << " of module " << m << ": counts " << reading.counts
                              << ", error " << int(reading.error) << "; expected " << sequenceValue(k, m) << " of "
                              << data.ReadingCount() << " samples";
                return;
            }
        }
}

// The start-dynamic-master commands the controller received.
inline std::vector<Bytes> startCommands(const kyraxsim::ControllerHandle& controller)
{
    std::vector<Bytes> found;
    for (const kyraxsim::TraceEntry& entry : controller.trace())
        if (entry.direction == kyraxsim::TraceEntry::Direction::Received && !entry.bytes.empty() &&
            entry.bytes[0] == 'X')
            found.push_back(entry.bytes);
    return found;
}

// The 11 mode bytes (rate, collection size, interval, module count, flag) of
// every start-dynamic-master command the controller received: the Ethernet
// command after "X" 0x01, the USB start block after its first six bytes.
inline std::vector<Bytes> startModes(const kyraxsim::ControllerHandle& controller)
{
    constexpr long ModeBytes = 11;
    std::vector<Bytes> found;
    for (const kyraxsim::TraceEntry& entry : controller.trace()) {
        if (entry.direction != kyraxsim::TraceEntry::Direction::Received)
            continue;
        const Bytes& b = entry.bytes;
        if (b.size() == 13 && b[0] == 'X')
            found.emplace_back(b.begin() + 2, b.begin() + 2 + ModeBytes);
        else if (b.size() == 20 && b[0] == 0x05)
            found.emplace_back(b.begin() + 6, b.begin() + 6 + ModeBytes);
    }
    return found;
}

// Tests that share one network of four numbering probes at High: bringing a
// controller up takes seconds, so a suite connects it once.
class SharedStreamingNetwork : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shared = new SimulatedNetwork(streamingController(4));
        shared->findModules();
        shared->network->setNetSpeed(KyraxLibrary::eNetSpeed::High);
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    static kyraxsim::ControllerHandle controller() { return shared->controller(); }
    static KyraxLibrary::KyraxDynamic& dynamic() { return *shared->network->Dynamic(); }
    static KyraxLibrary::NetworkConfiguration* config() { return shared->network->Configuration(); }

    static inline SimulatedNetwork* shared = nullptr;
};

} // namespace KyraxTest
