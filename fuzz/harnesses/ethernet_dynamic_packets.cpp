// The dynamic stream of the Ethernet controller: whole 1460-byte packets cut
// from the bytes it streams (their status, the marker of a packet without
// readings), and each packet with readings decoded into a collection. The
// first byte gives the collection's module count; the rest is what the
// controller streamed before it closed its side.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "SentConnection.h"
#include "KyraxDynamicData.h"
#include "KyraxDynamicProcess.h"
#include "NetworkConfiguration.h"
#include "detail/SocketStream.h"
#include "ethernet/EthernetStreamSource.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

using namespace KyraxLibrary;

namespace {

// More than this could fill the socket's buffer before anything reads it.
constexpr std::size_t MaxStreamBytes = 65536;

void decode(const std::vector<unsigned char>& packet, KyraxDynamicData& data)
{
    const int before = data.ReadingCount();
    const int samples = DynamicPacketSamples(packet.data(), packet.size(), data.ModuleCount());
    const bool decoded = DecodeDynamicPacket(packet.data(), packet.size(), data);
    KYRAX_FUZZ_CHECK(decoded == (samples >= 0));
    if (!decoded) {
        KYRAX_FUZZ_CHECK(data.ReadingCount() == before);
        data.RecordCorruptPacket();
        return;
    }
    KYRAX_FUZZ_CHECK(data.ReadingCount() == before + samples);
    if (data.ReadingCount() == 0)
        return;
    for (int module = 0; module < data.ModuleCount(); ++module) {
        try {
            (void)data.GetReadingInCounts(module, data.ReadingCount() - 1);
            (void)data.GetReadingErrorStatus(module, data.ReadingCount() - 1);
        } catch (const std::runtime_error&) {
            // No module behind this index on the bare network record.
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    const int moduleCount = 1 + input.byte() % 16;
    const std::vector<std::uint8_t> streamed = input.bytes(MaxStreamBytes);

    KyraxFuzz::SentConnection connection(streamed);
    detail::SocketStream stream(connection.opener());
    NetworkConfiguration network;
    KyraxDynamicData collected(&network, moduleCount);
    if (stream.Open()) {
        detail::EthernetStreamSource source(stream);
        const std::size_t most = streamed.size() + 2;
        for (std::size_t look = 0; look < most; ++look) {
            const StreamFetch fetch =
                source.NextPacket(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
            if (fetch.kind == StreamFetch::Kind::Packet) {
                KYRAX_FUZZ_CHECK(fetch.packet.size() == detail::EthernetPacket::Length);
                decode(fetch.packet, collected);
            } else {
                KYRAX_FUZZ_CHECK(fetch.packet.empty());
            }
            if (fetch.kind == StreamFetch::Kind::Ended)
                KYRAX_FUZZ_CHECK(fetch.status != 0);
            if (fetch.kind == StreamFetch::Kind::Ended || fetch.kind == StreamFetch::Kind::ConnectionLost ||
                fetch.kind == StreamFetch::Kind::Silent || (fetch.kind == StreamFetch::Kind::Packet && fetch.status != 0))
                break;
        }
        stream.Close();
    }
    return 0;
}
