// The dynamic stream of the USB interface controller. Unlike the Ethernet
// controller it does not push packets: the host polls for each one with a
// 20-byte block and clocks in a fixed 4096-byte answer. From firmware 1.18 on
// the poll carries a 3-bit packet number (the same number again asks for the
// same packet once more) and the answer a CRC-16, so a damaged packet can be
// asked for again instead of ending the collection.
#pragma once

#include "DynamicStreamSource.h"
#include "KyraxDynamicMode.h"
#include "usb/FtdiDevice.h"
#include "usb/UsbController.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace KyraxLibrary {
struct NetworkConfiguration;
}

namespace KyraxLibrary::usb {

namespace UsbPacket {
constexpr std::size_t Length = 4096;
constexpr std::size_t StatusOffset = 2;      // 32-bit little-endian
constexpr std::size_t SampleCountOffset = 12; // 16-bit little-endian
constexpr std::size_t HeaderSize = 14;
constexpr std::size_t CrcSize = 2;           // high byte first, after the readings
// Packet length named in the poll's read sequence, before the CRC trailer.
constexpr int PolledLength = 4089;
} // namespace UsbPacket

// Damaged packets a collection may ask for again before it gives up.
constexpr int RepollsPerCollection = 2;

constexpr std::size_t StartDynMasterLength = 29;
// 0x88 0x10 0x13 0x00, the start block (0x05, 0, 0, 0, 0, 0x01, rate,
// collection size, interval, module count, external-master flag, zeros),
// 0x88 0x24 0x13 0x00 0x87.
std::array<unsigned char, StartDynMasterLength> EncodeStartDynMaster(const sDynamicMode& mode);
// Sends the start command and reads the controller's 20-byte answer, which
// says nothing the host needs.
void SendStartDynMasterCMD(FtdiDevice& device, const sDynamicMode& mode);

// The poll string for the packet numbered `packetNumber` (0 without CRC):
// the poll block, then the opcodes that clock in a whole packet.
std::vector<unsigned char> BuildDynamicPoll(const NetworkConfiguration* config, int packetNumber);

// How a polled answer of UsbPacket::Length bytes reads.
enum class PolledPacket {
    Readings, // samples to keep (and perhaps a final status)
    Empty,    // no samples; its status may still end the stream
    Corrupt,  // its sample count does not fit, or its CRC does not match
};
PolledPacket CheckPolledPacket(const unsigned char* packet, int moduleCount, bool withCrc);

// One collection's stream over the open bridge (StartDynamicFTDI hands it to
// the collection's stream session). Each NextPacket sends one poll and reads
// one answer; after an answer without readings it lets the controller gather
// samples for a moment before the next poll, so a slow collection does not
// keep the bridge busy for nothing.
class UsbStreamSource : public DynamicStreamSource {
public:
    UsbStreamSource(FtdiDevice& device, NetworkConfiguration* config, const UsbWaits& waits);

    void SendStart(const sDynamicMode& mode) override;
    StreamFetch NextPacket(std::chrono::steady_clock::time_point deadline) override;
    void SendStop(StreamStopMoment moment) override;
    void DropLeftovers() override;

private:
    // Moves on to the next packet number (with CRC) after a packet was kept
    // or given up.
    void advancePacketNumber();
    StreamFetch giveUp();

    FtdiDevice& device;
    NetworkConfiguration* config;
    UsbWaits waits;
    int moduleCount = 0;
    int repollsLeft = RepollsPerCollection;
    std::vector<unsigned char> poll;
    std::vector<unsigned char> packet;
    std::chrono::steady_clock::time_point nextPollNotBefore{};
    bool lost = false;
};

// StartDynamicFTDI: the stream of one collection over the open bridge; the
// collection's stream session sends the start command and polls it.
std::unique_ptr<DynamicStreamSource> StartDynamicFTDI(FtdiDevice& device, NetworkConfiguration* config,
                                                      const UsbWaits& waits);

} // namespace KyraxLibrary::usb
