// A network on a fake controller, for the dynamic collection without a
// device: its modules accept every set-mode command, and its dynamic stream
// hands the collection's stream session hand-made packets, as a transport's
// stream does.
#pragma once

#include "FakeBus.h"
#include "KyraxDynamic.h"
#include "DynamicStreamSource.h"
#include "KyraxDynamicProcess.h"
#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "KyraxNetwork.h"
#include "KyraxReadType.h"
#include "NetworkConfiguration.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace KyraxTest {

using KyraxLibrary::NetworkConfiguration;

// Polls `done` until it holds or `limit` passes; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

constexpr std::size_t EthernetPacketLength = 1460;

// One raw packet: `status` in bytes 2-5, the sample count in bytes 12-13,
// then each sample's 24-bit readings.
inline Bytes dynamicPacket(std::uint32_t status, const std::vector<std::vector<std::uint32_t>>& samples,
                           std::size_t length = EthernetPacketLength)
{
    Bytes packet(length, 0);
    for (int i = 0; i < 4; ++i)
        packet[2 + i] = (unsigned char)(status >> (8 * i));
    packet[12] = (unsigned char)(samples.size() & 0xFF);
    packet[13] = (unsigned char)(samples.size() >> 8);
    std::size_t at = KyraxLibrary::DynamicPacketHeaderSize;
    for (const auto& sample : samples)
        for (std::uint32_t reading : sample) {
            packet.at(at++) = (unsigned char)(reading & 0xFF);
            packet.at(at++) = (unsigned char)((reading >> 8) & 0xFF);
            packet.at(at++) = (unsigned char)((reading >> 16) & 0xFF);
        }
    return packet;
}

inline Bytes stoppedPacket() { return dynamicPacket(std::uint32_t(KyraxLibrary::eKyraxErrors::DynamicStopped), {}); }

// What the fake controller streams after a start.
struct StreamScript {
    // Queued at once, in order. A packet with a non-zero status ends the
    // stream there.
    std::vector<Bytes> packets;
    // Then, until a stop request, one more packet of `moduleCount` readings
    // every millisecond (the readings count up from 0).
    bool keepStreaming = false;
    int moduleCount = 1;
    // Queued when the stop request comes.
    Bytes lastPacket = stoppedPacket();
};

class FakeStream;

// The fake controller's stream for one collection: the script's packets,
// then (when it keeps streaming) one packet every millisecond until the stop
// command, then its last packet.
class FakeStreamSource : public KyraxLibrary::DynamicStreamSource {
public:
    FakeStreamSource(FakeStream& controller, NetworkConfiguration* network, StreamScript streamScript)
        : owner(controller), config(network), script(std::move(streamScript))
    {
    }
    void SendStart(const KyraxLibrary::sDynamicMode& mode) override;
    KyraxLibrary::StreamFetch NextPacket(std::chrono::steady_clock::time_point deadline) override;
    void SendStop(KyraxLibrary::StreamStopMoment moment) override;

private:
    KyraxLibrary::StreamFetch packetFetch(Bytes packet)
    {
        KyraxLibrary::StreamFetch fetch;
        fetch.kind = KyraxLibrary::StreamFetch::Kind::Packet;
        fetch.status = int(std::uint32_t(packet[2]) | std::uint32_t(packet[3]) << 8 |
                           std::uint32_t(packet[4]) << 16 | std::uint32_t(packet[5]) << 24);
        fetch.packet = std::move(packet);
        return fetch;
    }

    FakeStream& owner;
    NetworkConfiguration* config;
    StreamScript script;
    std::size_t nextScripted = 0;
    std::uint32_t nextReading = 0;
    bool stopAsked = false;
    bool lastSent = false;
    std::chrono::steady_clock::time_point giveUp;
};

class FakeStream : public FakeBus {
public:
    StreamScript script;
    // A controller that never answers a stop ends the stream this long after
    // it: every wait of the fake is bounded.
    std::chrono::milliseconds silenceLimit{20000};

    FakeStream() { answers['V'] = {'V', 0}; }

    void SendCommand(NetworkConfiguration* config, const KyraxLibrary::ModuleCommand& command) override
    {
        std::lock_guard lock(sentLock);
        FakeBus::SendCommand(config, command);
    }
    std::string sentLetters()
    {
        std::lock_guard lock(sentLock);
        return letters();
    }
    std::vector<Bytes> sentPayloads()
    {
        std::lock_guard lock(sentLock);
        return sent;
    }
    void forgetSent()
    {
        std::lock_guard lock(sentLock);
        sent.clear();
    }

    std::unique_ptr<KyraxLibrary::DynamicStreamSource> OpenDynamicStream(NetworkConfiguration* config) override
    {
        if (refuseStart)
            throw std::runtime_error("Controller is not dynamic capable");
        ++starts;
        return std::make_unique<FakeStreamSource>(*this, config, script);
    }

    // The controller refuses the start, as one without a dynamic stream does.
    bool refuseStart = false;
    std::atomic<int> starts{0};
    KyraxLibrary::sDynamicMode startedMode;
    // Whether the last stream ended through DynamicAbort.
    std::atomic<bool> aborted{false};

private:
    std::mutex sentLock;
};

inline void FakeStreamSource::SendStart(const KyraxLibrary::sDynamicMode& mode)
{
    owner.startedMode = mode;
    giveUp = std::chrono::steady_clock::now() + owner.silenceLimit;
}

inline KyraxLibrary::StreamFetch FakeStreamSource::NextPacket(std::chrono::steady_clock::time_point deadline)
{
    using KyraxLibrary::StreamFetch;
    if (nextScripted < script.packets.size())
        return packetFetch(std::move(script.packets[nextScripted++]));
    if (stopAsked) {
        if (lastSent) {
            // Nothing after the last packet: the session's limits end it.
            std::this_thread::sleep_until(deadline);
            return {};
        }
        lastSent = true;
        return packetFetch(script.lastPacket);
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
        StreamFetch timeout;
        timeout.kind = StreamFetch::Kind::Ended;
        timeout.status = int(KyraxLibrary::eKyraxErrors::Timeout);
        return timeout;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!script.keepStreaming)
        return {};
    std::vector<std::uint32_t> sample;
    for (int m = 0; m < script.moduleCount; ++m)
        sample.push_back(nextReading++ & 0x3FFFFF);
    return packetFetch(dynamicPacket(0, {sample}));
}

inline void FakeStreamSource::SendStop(KyraxLibrary::StreamStopMoment moment)
{
    if (moment == KyraxLibrary::StreamStopMoment::WhileStreaming)
        stopAsked = true;
    else
        owner.aborted = bool(config->DynamicAbort);
}

// A module that can pace an external collection; what it is asked is
// recorded.
class FakeMasterModule : public KyraxLibrary::KyraxModule {
public:
    using KyraxLibrary::KyraxModule::KyraxModule;
    bool DynamicMasterCapable() override { return masterCapable; }
    std::string SetupDynamicMaster(int modules, int samples, KyraxLibrary::eDynamicRate rate) override
    {
        setupCalls.push_back({modules, samples, int(rate)});
        return setupText;
    }
    std::string ValidateDynamicMaster() override { return validateText; }
    void ClearDynamicMaster() override { ++clears; }

    bool masterCapable = true;
    std::string setupText;
    std::string validateText;
    std::vector<std::vector<int>> setupCalls;
    std::atomic<int> clears{0};
};

// The network: connected, at High speed, its controller capable of every
// dynamic mode, with the modules the test adds.
class FakeStreamNetwork : public KyraxLibrary::KyraxNetwork {
public:
    explicit FakeStreamNetwork(int index = 0) : KyraxLibrary::KyraxNetwork(index, "fake")
    {
        auto owned = std::make_unique<FakeStream>();
        stream = owned.get();
        NetworkConfiguration* config = Configuration();
        config->Transport = std::move(owned);
        config->ControllerType = "ETH2";
        config->MaxModules = 200;
        config->AvailableSpeeds = {KyraxLibrary::eNetSpeed::Low, KyraxLibrary::eNetSpeed::High,
                                   KyraxLibrary::eNetSpeed::UltraHigh};
        config->NetSpeed = KyraxLibrary::eNetSpeed::High;
        for (int capability = 0; capability < 5; ++capability)
            config->Capabilities[capability] = true;
        config->Connected = true;
    }
    // The bus reset of a connected network's teardown waits half a second for
    // the modules; there are none to wait for.
    ~FakeStreamNetwork() override
    {
        if (Configuration()->OperationState == KyraxLibrary::eOperationState::Idle)
            Configuration()->Connected = false;
        Teardown();
    }

    void Connect() override { Configuration()->Connected = true; }

    // Appends a module of `Kind` at the next address: third generation,
    // 1000 counts per millimetre, read by the first read command.
    template <typename Kind = KyraxLibrary::KyraxModuleDP>
    Kind* addModule(KyraxLibrary::eModuleType type = KyraxLibrary::eModuleType::DP)
    {
        auto readType = std::make_unique<KyraxLibrary::KyraxReadType>();
        readType->moduleType = type;
        readType->generation = KyraxLibrary::eGeneration::Kyrax3;
        readType->readFormat = 1;
        readType->readCommand = 1;
        readType->countsPerUnit = 1000.0;
        readType->resolutionFactor = 1;
        auto module = std::make_unique<Kind>(Configuration(), ModuleCount() + 1);
        module->setReadType(std::move(readType));
        setModuleCapabilities(module.get());
        Kind* added = module.get();
        Configuration()->Modules.push_back(module.release());
        return added;
    }
    void addProbes(int count)
    {
        for (int i = 0; i < count; ++i)
            addModule();
    }

    KyraxLibrary::KyraxDynamic& dynamic() { return *Dynamic(); }

    // Enables a Normal collection of the first `modules` modules at `rate`.
    void configure(int modules, KyraxLibrary::eDynamicRate rate = KyraxLibrary::eDynamicRate::Rate4K)
    {
        dynamic().setNumberOfModules(modules);
        dynamic().setDynamicRate(rate);
        dynamic().setEnabled(true);
    }

    using KyraxLibrary::KyraxNetwork::Teardown;

    FakeStream* stream;
};

} // namespace KyraxTest
