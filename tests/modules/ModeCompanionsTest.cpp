// A module's buffered and difference settings: the checks each setting makes
// before it is taken.
#include "Refusals.h"
#include "StandaloneModule.h"

#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "ModuleBuffered.h"
#include "ModuleDifference.h"
#include "NetworkConfiguration.h"

#include <gtest/gtest.h>

#include <functional>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

TEST(BufferedSettings, KtusAreWholeMultiplesOf40)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModule>(config);
    ModuleBuffered* buffered = module->Buffered();
    // 40, 80 and 400 are accepted. 39 and 60 are not multiples of 40, and 0 and -40 are refused
    // even though they are multiples.
    for (int good : {40, 80, 400}) {
        buffered->setKTUs(good);
        EXPECT_EQ(buffered->KTUs(), good);
    }
    for (int bad : {39, 60, 0, -40})
        EXPECT_EQ(refusalOf([&] { buffered->setKTUs(bad); }), "Invalid KTU") << bad;
    // Each refused value leaves the last accepted value, 400, in place.
    EXPECT_EQ(buffered->KTUs(), 400);
}

TEST(BufferedSettings, ReadingIntervalTakesTheNearestGridStep)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModule>(config);
    ModuleBuffered* buffered = module->Buffered();
    struct Case {
        int requested, ktus, interval, error;
    };
    // Each 40 KTUs is a 4096 µs step, and the step count is rounded to the nearest whole step.
    // 10000/4096 is about 2.44, so 2 steps give 80 KTUs and 8192 µs. A request of 1 still gets one
    // step, leaving an error of 1-4096. The error is the request minus the interval.
    for (const Case& c : {Case{10000, 80, 8192, 1808}, Case{1, 40, 4096, 1 - 4096}, Case{4096, 40, 4096, 0},
                          Case{6710784, 65520, 6709248, 1536}}) {
        buffered->setReadingInterval(c.requested);
        EXPECT_EQ(buffered->KTUs(), c.ktus) << c.requested;
        EXPECT_EQ(buffered->ReadingInterval(), c.interval) << c.requested;
        EXPECT_EQ(buffered->ReadingIntervalErrorUs(), c.error) << c.requested;
    }
    // 6710784 is the largest request accepted here. It rounds to 1638 steps, which is 65520 KTUs.
    EXPECT_EQ(refusalOf([&] { buffered->setReadingInterval(6710785); }), "Reading interval too large");
    // A KTU value set directly has no interval error.
    buffered->setKTUs(80);
    EXPECT_EQ(buffered->ReadingIntervalErrorUs(), 0);
}

TEST(BufferedSettings, RefusedWhileBusyAndForModulesThatCannotBuffer)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModule>(config);
    ModuleBuffered* buffered = module->Buffered();
    // A module that cannot buffer may still be disabled, and its mode may still be set while the
    // network is idle.
    EXPECT_EQ(refusalOf([&] { buffered->setEnabled(true); }), "Module is not buffered capable");
    EXPECT_NO_THROW(buffered->setEnabled(false));
    buffered->setMode(eBufferedMode::Sync);
    EXPECT_EQ(buffered->Mode(), eBufferedMode::Sync);

    // While buffering is active all four setters refuse. setReadingInterval gives the KTU message,
    // and the mode stays Sync.
    config.OperationState = eOperationState::BufferedActive;
    EXPECT_EQ(refusalOf([&] { buffered->setEnabled(false); }),
              "Cannot change module buffered state whilst the network is busy");
    EXPECT_EQ(refusalOf([&] { buffered->setMode(eBufferedMode::Sample); }),
              "Cannot change buffered mode whilst the network is busy");
    EXPECT_EQ(refusalOf([&] { buffered->setKTUs(80); }), "Cannot change KTUs whilst the network is busy");
    EXPECT_EQ(refusalOf([&] { buffered->setReadingInterval(8192); }), "Cannot change KTUs whilst the network is busy");
    EXPECT_EQ(buffered->Mode(), eBufferedMode::Sync);
}

TEST(DifferenceSettings, JoiningNeedsAnIdleNetworkAModeAnd14Bits)
{
    NetworkConfiguration config;
    auto base = moduleOn<KyraxModule>(config);
    EXPECT_EQ(refusalOf([&] { base->Difference()->setEnabled(true); }), "Module is not difference mode capable.");

    auto probe = moduleOn<KyraxModuleDP>(config);
    // A resolution factor of 4 is refused with the 14-bit message. A factor of 1 is accepted.
    probe->ReadType()->resolutionFactor = 4;
    EXPECT_EQ(refusalOf([&] { probe->Difference()->setEnabled(true); }),
              "Module must be set to 14bit resolution for difference mode.");
    probe->ReadType()->resolutionFactor = 1;
    probe->Difference()->setEnabled(true);
    EXPECT_TRUE(probe->Difference()->Enabled());

    // With difference mode active, enabling is refused but disabling still goes through.
    config.OperationState = eOperationState::DifferenceActive;
    EXPECT_EQ(refusalOf([&] { probe->Difference()->setEnabled(true); }),
              "Cannot change module enable state during an kyrax operation");
    // Leaving is always allowed.
    probe->Difference()->setEnabled(false);
    EXPECT_FALSE(probe->Difference()->Enabled());
}

} // namespace
