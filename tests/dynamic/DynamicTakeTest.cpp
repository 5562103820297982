// Taking the readings of a collection as they arrive: the taken samples keep
// the indexes of the whole collection, leave the data, and take their
// storage with them, so a long collection holds only what arrived since the
// last take.
#include "FakeStreamNetwork.h"
#include "Refusals.h"

#include "KyraxDynamicData.h"
#include "KyraxDynamicProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

// A value that names its sample and module, within the 22 bits that read
// back unchanged from a module without range markers.
std::int32_t valueOf(int sample, int module)
{
    return std::int32_t((std::uint32_t(sample) * 64u + std::uint32_t(module)) & 0x3FFFFF);
}

void appendSamples(KyraxDynamicData& data, int first, int count)
{
    std::vector<sDynamicReadingData> readings;
    for (int s = first; s < first + count; ++s)
        for (int m = 0; m < data.ModuleCount(); ++m)
            readings.push_back({eKyraxErrors::NoError, valueOf(s, m)});
    data.AddReadings(readings.data(), count);
}

} // namespace

TEST(DynamicTake, TakenSamplesKeepTheirIndexesAndLeaveTheData)
{
    // Appends between takes; 0 takes twice in a row. Sizes cross the 65536
    // readings of a chunk, inside a sample when the module count does not
    // divide it.
    const struct {
        int modules;
        std::vector<int> appends;
    } cases[] = {
        {1, {1, 0, 70000, 5}},
        {3, {30000, 1, 0, 40000}},
        {7, {9363, 9363, 2, 20000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modules);
        FakeStreamNetwork network;
        for (int m = 0; m < c.modules; ++m)
            network.addModule<KyraxModule>(eModuleType::EIM);
        KyraxDynamicData data(network.Configuration(), c.modules);
        int total = 0;
        for (const int count : c.appends) {
            appendSamples(data, total, count);
            const int before = total;
            total += count;
            const KyraxDynamicReadings taken = data.TakeReadings();
            ASSERT_EQ(taken.FirstSample(), before);
            ASSERT_EQ(taken.SampleCount(), count);
            ASSERT_EQ(taken.ModuleCount(), c.modules);
            for (int s = taken.FirstSample(); s < taken.EndSample(); ++s)
                for (int m = 0; m < c.modules; ++m)
                    ASSERT_EQ(taken.Record(m, s).value, valueOf(s, m)) << "sample " << s << " module " << m;
            if (count > 0) {
                const int last = taken.EndSample() - 1;
                EXPECT_EQ(taken.GetReadingInCounts(c.modules - 1, last), valueOf(last, c.modules - 1));
                EXPECT_EQ(taken.GetItem(0, last).counts, valueOf(last, 0));
                EXPECT_NE(refusalOf([&] { data.GetItem(0, last); }).find("has been taken"), std::string::npos);
            }
            EXPECT_THROW(taken.Record(0, taken.EndSample()), std::out_of_range);
            EXPECT_THROW(taken.Record(c.modules, taken.FirstSample()), std::out_of_range);
            // Indexes stay those of the whole collection.
            EXPECT_EQ(data.ReadingCount(), total);
            EXPECT_EQ(data.FirstReading(), total);
            EXPECT_EQ(data.StoredChunks(), 0u);
        }
        // What arrives after a take is read back as before.
        appendSamples(data, total, 2);
        EXPECT_EQ(data.GetReadingInCounts(c.modules - 1, total + 1), valueOf(total + 1, c.modules - 1));
        EXPECT_EQ(refusalOf([&] { data.CheckBounds(0, total + 2); }),
                  "ReadingIndex specified is greater than the number of readings in the collection");
    }
}

TEST(DynamicTake, StorageStaysBoundedWhileTakingDuringALongCollection)
{
    // 31 modules at the fastest rate for about four minutes: 12 million
    // readings, some 100 MB when kept. Taken every 64 packets, as a caller
    // polling a few times a second would, at most two chunks are ever held.
    constexpr int Modules = 31;
    constexpr int SamplesPerPacket = 482 / Modules;
    constexpr int Packets = 28000;
    KyraxDynamicData data(nullptr, Modules);
    std::vector<std::vector<std::uint32_t>> samples(SamplesPerPacket, std::vector<std::uint32_t>(Modules));
    std::size_t mostChunks = 0;
    int takenSamples = 0;
    int nextExpected = 0;
    for (int p = 0; p < Packets; ++p) {
        for (int s = 0; s < SamplesPerPacket; ++s)
            for (int m = 0; m < Modules; ++m)
                samples[s][m] = std::uint32_t(valueOf(p * SamplesPerPacket + s, m));
        const Bytes packet = dynamicPacket(0, samples);
        ASSERT_TRUE(DecodeDynamicPacket(packet.data(), packet.size(), data));
        mostChunks = std::max(mostChunks, data.StoredChunks());
        if (p % 64 == 63 || p == Packets - 1) {
            const KyraxDynamicReadings taken = data.TakeReadings();
            ASSERT_EQ(taken.FirstSample(), nextExpected);
            // The ends of each take: nothing lost or repeated in between.
            ASSERT_EQ(taken.Record(0, taken.FirstSample()).value, valueOf(taken.FirstSample(), 0));
            ASSERT_EQ(taken.Record(Modules - 1, taken.EndSample() - 1).value,
                      valueOf(taken.EndSample() - 1, Modules - 1));
            nextExpected = taken.EndSample();
            takenSamples += taken.SampleCount();
        }
    }
    EXPECT_EQ(takenSamples, Packets * SamplesPerPacket);
    EXPECT_EQ(data.ReadingCount(), Packets * SamplesPerPacket);
    EXPECT_LE(mostChunks, 2u);
    EXPECT_EQ(data.StorageBytes(), 0u);
}
