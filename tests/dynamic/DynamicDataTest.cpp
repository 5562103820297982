// Decoding raw readings and packets, and reading the collected samples back:
// counts, units, range markers, errors and index checks.
#include "FakeStreamNetwork.h"
#include "Refusals.h"

#include "KyraxDynamicData.h"
#include "KyraxDynamicProcess.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using namespace KyraxTest;

// Raw readings are 24 bits. Below 0x800000 the value is kept as it is, including 0x7FFFFF; the
// sign is applied later, when the data is read back. The listed 0x8000xx codes and 0xFFFFFF map to
// errors. Any other value with the top bit set is Unknown. Every error reading has the value 0.
TEST(DynamicDecode, RawReadingTable)
{
    struct Case {
        std::uint32_t raw;
        eKyraxErrors error;
        std::int32_t value;
    };
    const Case cases[] = {
        {0x000000, eKyraxErrors::NoError, 0},
        {0x000123, eKyraxErrors::NoError, 0x123},
        {0x7FFFFF, eKyraxErrors::NoError, 0x7FFFFF},
        {0x8000C4, eKyraxErrors::Too_fast, 0},
        {0x8000FB, eKyraxErrors::FRAMING_ERR, 0},
        {0x8000FC, eKyraxErrors::OVERRUN_ERROR, 0},
        {0x8000FD, eKyraxErrors::Checksum, 0},
        {0x8000FE, eKyraxErrors::Parity, 0},
        {0x8000FF, eKyraxErrors::Timeout, 0},
        {0xFFFFFF, eKyraxErrors::UnderRange, 0},
        {0x800000, eKyraxErrors::Unknown, 0},
        {0x8000C5, eKyraxErrors::Unknown, 0},
        {0x8001FF, eKyraxErrors::Unknown, 0},
        {0xFFFFFE, eKyraxErrors::Unknown, 0},
        {0xC000FF, eKyraxErrors::Unknown, 0},
    };
    for (const Case& c : cases) {
        const sDynamicReadingData decoded = DecodeDynamicReading(c.raw);
        EXPECT_EQ(decoded.error, c.error) << std::hex << c.raw;
        EXPECT_EQ(decoded.value, c.value) << std::hex << c.raw;
    }
}

// Checks how many samples a packet may claim. The header is 14 bytes and each reading is 3 bytes.
// The function returns the claimed sample count when it fits and -1 otherwise. For example, 1
// sample of 2 modules needs 14 + 6 = 20 bytes and fits; with 3 modules it needs 23 and does not.
TEST(DynamicDecode, PacketSampleCountMustFitThePacket)
{
    // 1460 bytes hold (1460 - 14) / 3 = 482 readings.
    struct Case {
        int samples;
        int modules;
        std::size_t length;
        int expected;
    };
    const Case cases[] = {
        {0, 4, 1460, 0},
        {120, 4, 1460, 120},   // 14 + 1440 = 1454
        {482, 1, 1460, 482},   // exactly full
        {483, 1, 1460, -1},    // one reading past the end
        {121, 4, 1460, -1},
        {65535, 200, 1460, -1},
        {0, 1, 13, -1},        // shorter than its header
        {1, 2, 20, 1},         // a short packet whose samples fit
        {1, 3, 20, -1},
    };
    for (const Case& c : cases) {
        Bytes packet(c.length, 0);
        // The count is written only when there is room for a header. The 13-byte case must fail on
        // length alone.
        if (c.length >= 14) {
            // The sample count is stored low byte first at offset 12, high byte at 13.
            packet[12] = (unsigned char)(c.samples & 0xFF);
            packet[13] = (unsigned char)(c.samples >> 8);
        }
        EXPECT_EQ(DynamicPacketSamples(packet.data(), packet.size(), c.modules), c.expected)
            << c.samples << " samples of " << c.modules << " in " << c.length << " bytes";
    }
}

TEST(DynamicDecode, PacketIntoData)
{
    // The data has no configuration and two modules. Decoding a packet needs no network.
    KyraxDynamicData data(nullptr, 2);
    EXPECT_TRUE(DecodeDynamicPacket(dynamicPacket(0, {}).data(), EthernetPacketLength, data));
    EXPECT_EQ(data.ReadingCount(), 0) << "a packet without samples adds nothing";

    const Bytes packet = dynamicPacket(0, {{1, 0x8000FF}, {0x400000, 0x3FFFFF}, {5, 6}});
    EXPECT_TRUE(DecodeDynamicPacket(packet.data(), packet.size(), data));
    EXPECT_EQ(data.ReadingCount(), 3);

    Bytes corrupt = dynamicPacket(0, {});
    corrupt[12] = 0xFF;
    // A sample count of 255 cannot fit. The packet is rejected whole, so none of its readings are
    // added.
    EXPECT_FALSE(DecodeDynamicPacket(corrupt.data(), corrupt.size(), data));
    EXPECT_EQ(data.ReadingCount(), 3) << "a corrupt packet adds nothing";
}

// For a plain module the stored value is read as 23-bit two's complement. For example, 0x400000 =
// 4194304 becomes 4194304 - 8388608 = -4194304, and 0x7FFFFF becomes -1. Units are counts / 1000,
// and error readings give 0 counts.
TEST(DynamicData, ReadBackWithoutRangeMarkers)
{
    FakeStreamNetwork network;
    network.addModule<KyraxModule>(eModuleType::EIM);
    KyraxDynamicData data(network.Configuration(), 1);
    const sDynamicReadingData readings[] = {
        {eKyraxErrors::NoError, 0x400000}, {eKyraxErrors::NoError, 0x3FFFFF}, {eKyraxErrors::NoError, 0x7FFFFF},
        {eKyraxErrors::NoError, 1500},     {eKyraxErrors::Timeout, 0},
    };
    data.AddReadings(readings, 5);
    struct Case {
        int index;
        int counts;
        eKyraxErrors error;
    };
    const Case cases[] = {
        {0, -4194304, eKyraxErrors::NoError},
        {1, 4194303, eKyraxErrors::NoError},
        {2, -1, eKyraxErrors::NoError},
        {3, 1500, eKyraxErrors::NoError},
        {4, 0, eKyraxErrors::Timeout},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data.GetReadingInCounts(0, c.index), c.counts) << c.index;
        EXPECT_EQ(data.GetReadingErrorStatus(0, c.index), c.error) << c.index;
        const ModuleReading item = data.GetItem(0, c.index);
        EXPECT_EQ(item.counts, c.counts);
        EXPECT_EQ(item.error, c.error);
        EXPECT_DOUBLE_EQ(item.units, c.counts / 1000.0);
    }
}

TEST(DynamicData, ProbeRangeMarkers)
{
    FakeStreamNetwork network;
    KyraxModuleDP* probe = network.addModule();
    // On a probe, 0x3FFFFF reads as over range at full scale (65536 counts, 65536 / 4000 units)
    // and 0x7FFFFF reads as under range with 0 counts. 0x400000 is kept as 4194304, not
    // sign-converted as it is for the plain module.
    probe->ReadType()->resolutionFactor = 4; // full scale 65536
    KyraxDynamicData data(network.Configuration(), 1);
    const sDynamicReadingData readings[] = {
        {eKyraxErrors::NoError, 0x3FFFFF},
        {eKyraxErrors::NoError, 0x7FFFFF},
        {eKyraxErrors::NoError, 0x400000}, // no marker: taken as counts, unchanged
        {eKyraxErrors::Parity, 0},
    };
    data.AddReadings(readings, 4);

    ModuleReading over = data.GetItem(0, 0);
    EXPECT_EQ(over.counts, 65536);
    EXPECT_EQ(over.error, eKyraxErrors::OverRange);
    EXPECT_DOUBLE_EQ(over.units, 65536 / 4000.0);
    EXPECT_EQ(data.GetReadingErrorStatus(0, 0), eKyraxErrors::OverRange);

    ModuleReading under = data.GetItem(0, 1);
    EXPECT_EQ(under.counts, 0);
    EXPECT_EQ(under.error, eKyraxErrors::UnderRange);
    EXPECT_EQ(data.GetReadingErrorStatus(0, 1), eKyraxErrors::UnderRange);

    EXPECT_EQ(data.GetReadingInCounts(0, 2), 0x400000);
    EXPECT_EQ(data.GetReadingErrorStatus(0, 2), eKyraxErrors::NoError);
    EXPECT_EQ(data.GetReadingErrorStatus(0, 3), eKyraxErrors::Parity);
}

// Readings are stored by sample, with one reading per module, so module m of sample r is read the
// same way from packets and from AddReadings.
TEST(DynamicData, ModulesInterleavePerSample)
{
    FakeStreamNetwork network;
    network.addModule<KyraxModule>(eModuleType::EIM);
    network.addModule<KyraxModule>(eModuleType::EIM);
    KyraxDynamicData data(network.Configuration(), 2);
    const Bytes packet = dynamicPacket(0, {{10, 20}, {11, 21}});
    ASSERT_TRUE(DecodeDynamicPacket(packet.data(), packet.size(), data));
    const sDynamicReadingData third[] = {{eKyraxErrors::NoError, 12}, {eKyraxErrors::NoError, 22}};
    // The array form takes its sample count from the array size: one sample of two readings.
    data.AddReadings(third);
    ASSERT_EQ(data.ReadingCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(data.GetReadingInCounts(0, r), 10 + r);
        EXPECT_EQ(data.GetReadingInCounts(1, r), 20 + r);
    }
}

TEST(DynamicData, ReadingsAcrossChunkBoundaries)
{
    // Three modules per sample do not divide a chunk: samples straddle the
    // boundaries.
    KyraxDynamicData data(nullptr, 3);
    // Each value is masked to 22 bits and written low byte first, 3 bytes per reading.
    const int samples = 50000; // 150000 readings: three chunks
    std::vector<unsigned char> raw;
    for (int s = 0; s < samples; ++s)
        for (int m = 0; m < 3; ++m) {
            const std::uint32_t v = std::uint32_t(s * 3 + m) & 0x3FFFFF;
            raw.push_back((unsigned char)v);
            raw.push_back((unsigned char)(v >> 8));
            raw.push_back((unsigned char)(v >> 16));
        }
    // Added in two calls. 20000 samples take 20000 * 9 bytes, so the second call starts exactly at
    // sample 20000.
    data.AddRawSamples(raw.data(), 20000);
    data.AddRawSamples(raw.data() + 20000 * 9, samples - 20000);
    ASSERT_EQ(data.ReadingCount(), samples);
    // Without a network there is no module to convert for; the stored
    // readings are still checked through the index rules.
    EXPECT_NO_THROW(data.CheckBounds(2, samples - 1));
    // Storage must hold every reading. The test allows at most 1 << 19 = 524288 bytes plus 1024
    // beyond that.
    EXPECT_GE(data.StorageBytes(), std::size_t(samples) * 3 * sizeof(sDynamicReadingData));
    EXPECT_LE(data.StorageBytes(), std::size_t(samples) * 3 * sizeof(sDynamicReadingData) + (1u << 19) + 1024);
}

TEST(DynamicData, StoredValuesAcrossChunkBoundaries)
{
    FakeStreamNetwork network;
    for (int m = 0; m < 3; ++m)
        network.addModule<KyraxModule>(eModuleType::EIM);
    KyraxDynamicData data(network.Configuration(), 3);
    std::vector<sDynamicReadingData> readings;
    // 21845 * 3 = 65535 readings come before sample 21845, so its later readings are on the far
    // side of the boundary. The checked samples sit on both sides of it.
    const int samples = 30000; // 90000 readings: the second chunk starts inside sample 21845
    for (int i = 0; i < samples * 3; ++i)
        readings.push_back({eKyraxErrors::NoError, i});
    data.AddReadings(readings.data(), samples);
    for (int r : {0, 21844, 21845, 21846, samples - 1})
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(data.GetReadingInCounts(m, r), r * 3 + m) << "sample " << r << " module " << m;
}

TEST(DynamicData, BoundsChecks)
{
    FakeStreamNetwork network;
    network.addModule<KyraxModule>(eModuleType::EIM);
    network.addModule<KyraxModule>(eModuleType::EIM);
    KyraxDynamicData data(network.Configuration(), 2);
    const std::string none = "No Dynamic collection available";
    // Before any reading is added, every accessor refuses with the same message.
    EXPECT_EQ(refusalOf([&] { data.GetItem(0, 0); }), none);
    EXPECT_EQ(refusalOf([&] { data.GetReadingInCounts(0, 0); }), none);
    EXPECT_EQ(refusalOf([&] { data.GetReadingErrorStatus(0, 0); }), none);

    const sDynamicReadingData sample[] = {{eKyraxErrors::NoError, 1}, {eKyraxErrors::NoError, 2}};
    data.AddReadings(sample);
    const std::string module = "ModuleIndex specified is greater than the number of modules in the collection";
    const std::string reading = "ReadingIndex specified is greater than the number of readings in the collection";
    struct Case {
        int module;
        int reading;
        std::string expected;
    };
    // Module 5 with reading 5 reports the module message, so the module index is checked first. A
    // reading index equal to the count, 1, is already out of range.
    const Case cases[] = {
        {2, 0, module}, {-1, 0, module}, {0, 1, reading}, {0, -1, reading}, {5, 5, module},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf([&] { data.CheckBounds(c.module, c.reading); }), c.expected)
            << c.module << ", " << c.reading;
    EXPECT_NO_THROW(data.CheckBounds(1, 0));
}

TEST(DynamicData, ModuleRemovedSinceTheCollection)
{
    FakeStreamNetwork network;
    network.addModule<KyraxModule>(eModuleType::EIM);
    // The data expects two modules but the network has one. Module 1 passes the index checks, but
    // it is refused when its reading is converted.
    KyraxDynamicData data(network.Configuration(), 2);
    const sDynamicReadingData sample[] = {{eKyraxErrors::NoError, 1}, {eKyraxErrors::NoError, 2}};
    data.AddReadings(sample);
    EXPECT_EQ(data.GetReadingInCounts(0, 0), 1);
    EXPECT_NE(refusalOf([&] { data.GetItem(1, 0); }).find("no longer on the network"), std::string::npos);
}

TEST(DynamicData, CollectionStatus)
{
    FakeStreamNetwork network;
    KyraxDynamicData data(network.Configuration(), 1);
    // A stored DynamicStopped, the stream's normal end, reports as 0. Every other stored value is
    // reported as it is.
    const std::pair<int, int> cases[] = {
        {0, 0},
        {int(eKyraxErrors::DynamicStopped), 0},
        {int(eKyraxErrors::CORRUPT_PACKET_ERR), int(eKyraxErrors::CORRUPT_PACKET_ERR)},
        {int(eKyraxErrors::Timeout), int(eKyraxErrors::Timeout)},
        {0xF1, 0xF1},
    };
    for (const auto& [stored, reported] : cases) {
        network.Configuration()->DynamicError = stored;
        EXPECT_EQ(data.CollectionStatus(), reported) << stored;
    }
    network.Configuration()->DynamicError = int(eKyraxErrors::DynamicStopped);
    // A recorded corrupt packet takes precedence over a stored DynamicStopped.
    data.RecordCorruptPacket();
    EXPECT_EQ(data.CollectionStatus(), int(eKyraxErrors::CORRUPT_PACKET_ERR))
        << "a packet the decoder refused outlives the stream's normal end";
}
