// The dynamic settings: what every setter accepts and refuses, the validators'
// texts, the minimum interval, and Prepare against a fake controller whose
// modules accept every mode.
#include "FakeStreamNetwork.h"
#include "Refusals.h"

#include "KyraxErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

const std::string NotDynamicCapable = "This Configuration of networks and modules is not dynamic capable.\n";
const std::string TooMany = "Too Many modules for this dynamic mode.\n";

} // namespace

// With a fresh fake network, every setting starts at its zero or first value: no modules, no
// interval, Normal mode, the 4K rate, master index -1 meaning no external master, dynamic disabled
// and Inactive. The data object already exists but holds no modules or readings.
TEST(DynamicSettings, ConstructionDefaults)
{
    FakeStreamNetwork network;
    KyraxDynamic& d = network.dynamic();
    EXPECT_EQ(d.CollectionSize(), 0);
    EXPECT_EQ(d.DynamicInterval(), 0);
    EXPECT_EQ(d.DynamicMode(), eDynamicMode::Normal);
    EXPECT_EQ(d.DynamicRate(), eDynamicRate::Rate4K);
    EXPECT_EQ(d.MasterIndex(), -1);
    EXPECT_EQ(d.NumberOfModules(), 0);
    EXPECT_FALSE(d.Enabled());
    EXPECT_EQ(d.DynamicState(), eDynamicState::Inactive);
    ASSERT_NE(d.DynamicData(), nullptr);
    EXPECT_EQ(d.DynamicData()->ModuleCount(), 0);
    EXPECT_EQ(d.DynamicData()->ReadingCount(), 0);
}

// MinimumInterval grows linearly with the module count at a slope and offset fixed by the net
// speed, truncates any fraction, and never goes below 256.
TEST(DynamicSettings, MinimumIntervalBySpeedAndModules)
{
    struct Case {
        eNetSpeed speed;
        int modules;
        int expected;
    };
    // UltraHigh with 16 modules traces as 17.2 * 16 = 275.2, plus 10 gives 285.2, truncated to
    // 285; Low with 1 module gives 254, which the floor lifts to 256.
    const Case cases[] = {
        {eNetSpeed::High, 4, 256},        // 26 * 4 + 14 = 118, raised to the floor
        {eNetSpeed::Low, 4, 824},         // 190 * 4 + 64
        {eNetSpeed::High, 10, 274},       // 26 * 10 + 14
        {eNetSpeed::UltraHigh, 20, 354},  // 17.2 * 20 + 10
        {eNetSpeed::UltraHigh, 16, 285},  // 285.2 truncated
        {eNetSpeed::Low, 1, 256},         // 254, raised
    };
    FakeStreamNetwork network;
    // Twenty probes let every case's module count pass setNumberOfModules, which refuses counts
    // above the network's modules.
    network.addProbes(20);
    for (const Case& c : cases) {
        network.Configuration()->NetSpeed = c.speed;
        network.dynamic().setNumberOfModules(c.modules);
        EXPECT_EQ(network.dynamic().MinimumInterval(), c.expected)
            << eNetSpeed_ToString(c.speed) << " with " << c.modules << " modules";
    }
}

TEST(DynamicSettings, MinAtRateBySpeed)
{
    FakeStreamNetwork network;
    // The expected values per speed are taken as they stand; only the speed is varied, on a
    // network with no probes.
    const std::pair<eNetSpeed, int> cases[] = {
        {eNetSpeed::High, 9}, {eNetSpeed::UltraHigh, 14}, {eNetSpeed::Low, 4}};
    for (const auto& [speed, expected] : cases) {
        network.Configuration()->NetSpeed = speed;
        EXPECT_EQ(MinAtRate(&network), expected) << eNetSpeed_ToString(speed);
    }
}

TEST(DynamicSettings, IntervalLimits)
{
    FakeStreamNetwork network;
    network.addProbes(4);
    network.Configuration()->NetSpeed = eNetSpeed::Low;
    KyraxDynamic& d = network.dynamic();
    // At Low speed 190 * 4 + 64 = 824, so 824 is the shortest accepted non-zero interval.
    d.setNumberOfModules(4); // minimum 824

    struct Case {
        int interval;
        std::string refusal; // empty: stored
    };
    // The case order matters: each refusal is checked against the value stored by the case before
    // it. Zero is accepted even though it is below the minimum, -5 gets the same text as 823, and
    // 30000000 is the largest accepted value.
    const Case cases[] = {
        {30000000, ""},
        {30000001, "Dynamic read interval cannot be greater than 30 seconds"},
        {824, ""},
        {823, "Dynamic read interval too short."},
        {-5, "Dynamic read interval too short."},
        {0, ""},
    };
    for (const Case& c : cases) {
        const int before = d.DynamicInterval();
        if (c.refusal.empty()) {
            d.setDynamicInterval(c.interval);
            EXPECT_EQ(d.DynamicInterval(), c.interval);
        } else {
            EXPECT_EQ(refusalOf([&] { d.setDynamicInterval(c.interval); }), c.refusal) << c.interval;
            EXPECT_EQ(d.DynamicInterval(), before) << "a refused interval changes nothing";
        }
    }
    // ValidateInterval applies the same lower-bound rule without storing anything, and zero passes
    // it too.
    EXPECT_TRUE(d.ValidateInterval(0));
    EXPECT_TRUE(d.ValidateInterval(824));
    EXPECT_FALSE(d.ValidateInterval(823));
}

TEST(DynamicSettings, CollectionSizeAndModuleCountRefusals)
{
    FakeStreamNetwork network;
    network.addProbes(3);
    KyraxDynamic& d = network.dynamic();

    // Zero is a valid collection size; only negative sizes are refused, and the refusal keeps
    // 5000.
    d.setCollectionSize(0);
    d.setCollectionSize(5000);
    EXPECT_EQ(refusalOf([&] { d.setCollectionSize(-1); }), "Dynamic collection size must be >= 0.");
    EXPECT_EQ(d.CollectionSize(), 5000);

    d.setNumberOfModules(3);
    // Zero modules has its own text, while -1 falls through to the exceeds text because the count
    // is compared against the network's modules as an unsigned value.
    EXPECT_EQ(refusalOf([&] { d.setNumberOfModules(0); }), "A dynamic collection requires at least one module\n");
    const std::string exceeds =
        "The number of modules in the dynamic collection exceeds the number of modules on the network.\n";
    EXPECT_EQ(refusalOf([&] { d.setNumberOfModules(4); }), exceeds);
    EXPECT_EQ(refusalOf([&] { d.setNumberOfModules(-1); }), exceeds) << "a negative count is compared as unsigned";
    EXPECT_EQ(d.NumberOfModules(), 3);
}

TEST(DynamicSettings, ModeTexts)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    KyraxDynamic& d = network.dynamic();
    // Normal and External are accepted while the controller has the external-source capability;
    // both linked modes are refused with their own texts, and a value outside the enumeration gets
    // the invalid text.
    EXPECT_EQ(d.ValidateDynamic_Mode(eDynamicMode::Normal), "");
    EXPECT_EQ(d.ValidateDynamic_Mode(eDynamicMode::External), "");
    EXPECT_EQ(d.ValidateDynamic_Mode(eDynamicMode::LinkedMaster), "Linked master is not supported by this library.\n");
    EXPECT_EQ(d.ValidateDynamic_Mode(eDynamicMode::LinkedSlave), "Linked slave is not supported by this library.\n");
    EXPECT_EQ(d.ValidateDynamic_Mode(eDynamicMode(9)), "Dynamic Mode is invalid.\n");

    EXPECT_EQ(refusalOf([&] { d.setDynamicMode(eDynamicMode::LinkedSlave); }),
              "Linked slave is not supported by this library.\n");
    d.setDynamicMode(eDynamicMode::External);
    EXPECT_EQ(d.DynamicMode(), eDynamicMode::External);

    // Clearing the external-source capability turns External into a refusal both from the
    // validator and from the setter.
    network.Configuration()->Capabilities[CapabilityDynamicExternalSource] = false;
    EXPECT_EQ(d.ValidateDynamic_Mode(eDynamicMode::External), "Controller does not support external master mode.\n");
    EXPECT_EQ(refusalOf([&] { d.setDynamicMode(eDynamicMode::External); }),
              "Controller does not support external master mode.\n");

    // With neither dynamic capability, even Normal is refused; this text has no trailing newline,
    // unlike the mode texts.
    network.Configuration()->Capabilities[CapabilityDynamic] = false;
    network.Configuration()->Capabilities[CapabilityDynamic2] = false;
    EXPECT_EQ(refusalOf([&] { d.setDynamicMode(eDynamicMode::Normal); }),
              "Current network configuration not dynamic capable.");
}

TEST(DynamicSettings, RateLimitsAndCapabilities)
{
    FakeStreamNetwork network;
    // 201 probes keep the network's own module count out of the way, so each refusal here comes
    // from the rate's limit alone.
    network.addProbes(201);
    KyraxDynamic& d = network.dynamic();
    struct Case {
        eDynamicRate rate;
        int modules;
        std::string expected;
    };
    // The largest accepted count is 8 at 4K, 16 at 2K, 31 at 1K and 200 for the custom second
    // dynamic; one more gives TooMany.
    const Case cases[] = {
        {eDynamicRate::Rate4K, 8, ""},      {eDynamicRate::Rate4K, 9, TooMany},
        {eDynamicRate::Rate2K, 16, ""},     {eDynamicRate::Rate2K, 17, TooMany},
        {eDynamicRate::Rate1K, 31, ""},     {eDynamicRate::Rate1K, 32, TooMany},
        {eDynamicRate::Dynamic2Custom, 200, ""}, {eDynamicRate::Dynamic2Custom, 201, TooMany},
    };
    for (const Case& c : cases) {
        d.setNumberOfModules(c.modules);
        EXPECT_EQ(d.ValidateDynamic_Rate(c.rate), c.expected)
            << eDynamicRate_ToString(c.rate) << " with " << c.modules << " modules";
    }
    EXPECT_EQ(d.ValidateDynamic_Rate(eDynamicRate(7)), "Invalid dynamic rate.\n");

    // Texts accumulate: too many and not capable at once.
    d.setNumberOfModules(9);
    // With nine modules and CapabilityDynamic cleared, the rate text comes first and the
    // capability text is appended after it.
    network.Configuration()->Capabilities[CapabilityDynamic] = false;
    EXPECT_EQ(d.ValidateDynamic_Rate(eDynamicRate::Rate4K), TooMany + NotDynamicCapable);
    // Nine modules are within the custom rate's limit of 200, and that rate depends only on
    // CapabilityDynamic2, so it still passes.
    EXPECT_EQ(d.ValidateDynamic_Rate(eDynamicRate::Dynamic2Custom), "") << "the second dynamic has its own flag";
    network.Configuration()->Capabilities[CapabilityDynamic2] = false;
    EXPECT_EQ(d.ValidateDynamic_Rate(eDynamicRate::Dynamic2Custom),
              "This Configuration of networks and modules is not dynamic2 capable.\n");
}

TEST(DynamicSettings, Dynamic2ChecksTheInterval)
{
    FakeStreamNetwork network;
    network.addProbes(20);
    KyraxDynamic& d = network.dynamic();
    network.Configuration()->NetSpeed = eNetSpeed::High;
    d.setNumberOfModules(4);
    // At High speed with 4 modules the minimum is 118 raised to 256, so an interval of exactly 256
    // passes.
    d.setDynamicInterval(256);
    EXPECT_EQ(d.ValidateDynamic_Time(), "");
    // More modules raise the minimum above the stored interval.
    d.setNumberOfModules(20); // 26 * 20 + 14 = 534
    EXPECT_EQ(d.ValidateDynamic_Time(), "Dynamic Reading Interval Too Short");
    // The custom rate's validation includes the interval check, so the same too-short text appears
    // there, without a trailing newline; the traditional 1K rate ignores the interval.
    EXPECT_EQ(d.ValidateDynamic_Rate(eDynamicRate::Dynamic2Custom), "Dynamic Reading Interval Too Short");
    EXPECT_EQ(d.ValidateDynamic_Rate(eDynamicRate::Rate1K), "") << "only the second dynamic checks the interval";
}

TEST(DynamicSettings, NetSpeedTexts)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    KyraxDynamic& d = network.dynamic();
    const std::string traditional =
        "Traditional Dynamic(rates other than Dynamic 2) is only available at network speed High.\n";
    struct Case {
        eDynamicRate rate;
        eNetSpeed speed;
        std::string expected;
    };
    // The rate comes from the stored setting while the speed is passed in. Traditional rates pass
    // only at High, so even UltraHigh is refused for them; the custom rate needs High or
    // UltraHigh.
    const Case cases[] = {
        {eDynamicRate::Rate4K, eNetSpeed::High, ""},
        {eDynamicRate::Rate4K, eNetSpeed::Low, traditional},
        {eDynamicRate::Rate1K, eNetSpeed::UltraHigh, traditional},
        {eDynamicRate::Dynamic2Custom, eNetSpeed::Low, "Dynamic 2 Requires High Speed or faster.\n"},
        {eDynamicRate::Dynamic2Custom, eNetSpeed::High, ""},
        {eDynamicRate::Dynamic2Custom, eNetSpeed::UltraHigh, ""},
    };
    for (const Case& c : cases) {
        d.setDynamicRate(c.rate);
        EXPECT_EQ(d.ValidateDynamic_NetSpeed(c.speed), c.expected)
            << eDynamicRate_ToString(c.rate) << " at " << eNetSpeed_ToString(c.speed);
    }
}

TEST(DynamicSettings, MasterIndexRules)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    // The two probes sit at indices 0 and 1, and the master module added after them is at index 2.
    auto* master = network.addModule<FakeMasterModule>(eModuleType::EIM);
    KyraxDynamic& d = network.dynamic();
    d.setNumberOfModules(2);

    // Index 2 lies past the last collection module and holds a master-capable module, so it is
    // stored; -1 is always accepted and means no master.
    d.setMasterIndex(2);
    EXPECT_EQ(d.MasterIndex(), 2);
    d.setMasterIndex(-1);

    struct Case {
        int index;
        std::string expected;
    };
    // Indices 0 and 1 lie inside the two-module collection. Index 3 and -2 address no module; -2
    // is distinct from the -1 that means no master.
    const Case cases[] = {
        {1, "Dynamic external master index must be greater than the index of the last module in the collection.\n"},
        {0, "Dynamic external master index must be greater than the index of the last module in the collection.\n"},
        {3, "No module at the dynamic master index.\n"},
        {-2, "No module at the dynamic master index.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusalOf([&] { d.setMasterIndex(c.index); }), c.expected) << c.index;
        EXPECT_EQ(d.MasterIndex(), -1) << "a refused index restores the previous one";
    }

    // With masterCapable cleared, the same index 2 that was accepted before is now refused.
    master->masterCapable = false;
    EXPECT_EQ(refusalOf([&] { d.setMasterIndex(2); }),
              "Module at the dynamic master index is not dynamic master capable.\n");
}

TEST(DynamicSettings, ValidateDynamicConcatenatesInOrder)
{
    FakeStreamNetwork network;
    network.addProbes(9);
    KyraxDynamic& d = network.dynamic();
    network.Configuration()->NetSpeed = eNetSpeed::Low;
    d.setNumberOfModules(9);
    // With dynamic disabled, Low speed and nine modules at the default 4K rate, the texts come in
    // this order: not enabled, too many, then speed.
    EXPECT_EQ(d.ValidateDynamic(),
              "Dynamic is not enabled." + TooMany +
                  "Traditional Dynamic(rates other than Dynamic 2) is only available at network speed High.\n");

    // Enabling validates; a refusal leaves dynamic disabled.
    EXPECT_EQ(refusalOf([&] { d.setEnabled(true); }),
              TooMany + "Traditional Dynamic(rates other than Dynamic 2) is only available at network speed High.\n");
    // setEnabled(true) runs the same checks except the not-enabled one, and a refusal leaves
    // Enabled false.
    EXPECT_FALSE(d.Enabled());

    network.Configuration()->NetSpeed = eNetSpeed::High;
    // Eight modules is the 4K limit; at High speed validation is empty, so enabling succeeds.
    d.setNumberOfModules(8);
    d.setEnabled(true);
    EXPECT_TRUE(d.Enabled());
    EXPECT_EQ(d.ValidateDynamic(), "");
    d.setEnabled(false);
    EXPECT_FALSE(d.Enabled());
}

TEST(DynamicSettings, ExternalModeAddsTheMastersOwnValidation)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    auto* master = network.addModule<FakeMasterModule>(eModuleType::EIM);
    KyraxDynamic& d = network.dynamic();
    // The fake's configure is called before External mode and index 2 are set; with it,
    // ValidateDynamic is empty until the master adds its own text.
    network.configure(2);
    d.setDynamicMode(eDynamicMode::External);
    d.setMasterIndex(2);
    EXPECT_EQ(d.ValidateDynamic(), "");
    // ValidateDynamic appends the master's text only in External mode; switching back to Normal
    // drops it.
    master->validateText = "Master not ready.\n";
    EXPECT_EQ(d.ValidateDynamic(), "Master not ready.\n");
    d.setDynamicMode(eDynamicMode::Normal);
    EXPECT_EQ(d.ValidateDynamic(), "") << "a Normal collection does not ask the master";
}

TEST(DynamicSettings, EnabledFollowsTheNetworksCapability)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    ASSERT_TRUE(network.dynamic().Enabled());
    // Losing both dynamic capabilities clears the enabled flag itself, so restoring one capability
    // afterwards does not bring it back.
    network.Configuration()->Capabilities[CapabilityDynamic] = false;
    network.Configuration()->Capabilities[CapabilityDynamic2] = false;
    EXPECT_FALSE(network.dynamic().Enabled());
    network.Configuration()->Capabilities[CapabilityDynamic] = true;
    EXPECT_FALSE(network.dynamic().Enabled()) << "cleared, not merely hidden";
}

TEST(DynamicSettings, SettersRefusedWhileTheNetworkIsBusy)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    KyraxDynamic& d = network.dynamic();
    // While any operation runs, every setter is refused with the same busy text, even for values
    // equal to the current ones, and nothing is stored.
    network.Configuration()->OperationState = eOperationState::BufferedActive;
    const std::string busy = "Cannot change dynamic properties whilst the network is performing an operation.";
    EXPECT_EQ(refusalOf([&] { d.setCollectionSize(10); }), busy);
    EXPECT_EQ(refusalOf([&] { d.setDynamicInterval(0); }), busy);
    EXPECT_EQ(refusalOf([&] { d.setDynamicMode(eDynamicMode::Normal); }), busy);
    EXPECT_EQ(refusalOf([&] { d.setDynamicRate(eDynamicRate::Rate1K); }), busy);
    EXPECT_EQ(refusalOf([&] { d.setMasterIndex(-1); }), busy);
    EXPECT_EQ(refusalOf([&] { d.setNumberOfModules(1); }), busy);
    EXPECT_EQ(refusalOf([&] { d.setEnabled(false); }), busy);
    EXPECT_EQ(d.CollectionSize(), 0);
    EXPECT_EQ(d.DynamicRate(), eDynamicRate::Rate4K);
    // The network is put back to Idle before the test ends.
    network.Configuration()->OperationState = eOperationState::Idle;
}

TEST(DynamicPrepare, SendsTheRatesSetModeToEachModule)
{
    struct Case {
        eDynamicRate rate;
        int code;
        int value;
    };
    // Each rate sends its own code and value pair to every module; the numbers are checked as
    // given.
    const Case cases[] = {
        {eDynamicRate::Rate4K, 62, 0},
        {eDynamicRate::Rate2K, 61, 0},
        {eDynamicRate::Rate1K, 60, 0},
        {eDynamicRate::Dynamic2Custom, 63, 3},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh network so that earlier sends cannot mix in. Four probes with a
        // three-module collection show that only collection modules are messaged.
        FakeStreamNetwork network;
        network.addProbes(4);
        network.configure(3, c.rate);
        // Clearing the sent log here keeps out whatever configure sent, so only Prepare's messages
        // are counted.
        network.stream->forgetSent();
        network.dynamic().Prepare();
        EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Prepared);
        const std::vector<Bytes> sent = network.stream->sentPayloads();
        ASSERT_EQ(sent.size(), 3u) << eDynamicRate_ToString(c.rate);
        // Each payload is 'V', the module's number counted from 1, the rate's code, 0, the rate's
        // value and 0.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sent[std::size_t(i)],
                      (Bytes{'V', (unsigned char)(i + 1), (unsigned char)c.code, 0, (unsigned char)c.value, 0}))
                << eDynamicRate_ToString(c.rate) << " module " << i;
    }
}

TEST(DynamicPrepare, TwiceWithoutAStartIsRefused)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    // A second Prepare while still Prepared is refused with the in-progress text; ClearPrepared
    // returns the state to Inactive, so the next Prepare succeeds.
    EXPECT_EQ(refusalOf([&] { network.dynamic().Prepare(); }),
              "Cannot start dynamic whilst a dynamic collection is in progress.\n");
    network.dynamic().ClearPrepared();
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Inactive);
    network.dynamic().Prepare();
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Prepared);
}

TEST(DynamicPrepare, AnyChangeAfterPrepareNeedsANewPrepare)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    network.configure(2);
    KyraxDynamic& d = network.dynamic();
    d.Prepare();
    // Any setter call drops Prepared back to Inactive, even one that stores the same value, so
    // StartDynamic is then refused and no stream starts.
    d.setCollectionSize(d.CollectionSize()); // even a change to the same value
    EXPECT_EQ(d.DynamicState(), eDynamicState::Inactive);
    EXPECT_EQ(refusalOf([&] { d.StartDynamic(); }), "Dynamic must be prepared before starting a collection.");
    EXPECT_EQ(network.stream->starts, 0);
}

TEST(DynamicPrepare, RefusalsAndTheirState)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    KyraxDynamic& d = network.dynamic();
    d.setNumberOfModules(2);
    // Prepare checks the enabled flag first; this text has no trailing newline.
    EXPECT_EQ(refusalOf([&] { d.Prepare(); }), "Dynamic is not enabled.");
    EXPECT_EQ(d.DynamicState(), eDynamicState::Inactive);

    network.configure(2);
    // A busy network is refused with its own text, and the state stays Inactive.
    network.Configuration()->OperationState = eOperationState::DifferenceActive;
    EXPECT_EQ(refusalOf([&] { d.Prepare(); }), "Cannot prepare dynamic whilst the network is busy.\n");
    network.Configuration()->OperationState = eOperationState::Idle;

    // A module that refuses its mode: every module is tried and the texts
    // come together.
    network.stream->answers['V'] = {};
    const std::string text = refusalOf([&] { d.Prepare(); });
    const std::string timeout = GetErrorDescriptionInternal(int(eKyraxErrors::Timeout));
    EXPECT_EQ(text, "Failed to set module into dynamic mode for module at index : 0.\n" + timeout + "\n." +
                        "Failed to set module into dynamic mode for module at index : 1.\n" + timeout + "\n.");
    // After any failed module, the state stays Inactive rather than Prepared.
    EXPECT_EQ(d.DynamicState(), eDynamicState::Inactive);
}

TEST(DynamicPrepare, ExternalMasterIsSetUpAfterTheModules)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    auto* master = network.addModule<FakeMasterModule>(eModuleType::EIM);
    KyraxDynamic& d = network.dynamic();
    network.configure(2, eDynamicRate::Rate2K);
    d.setCollectionSize(500);
    d.setDynamicMode(eDynamicMode::External);
    d.setMasterIndex(2);
    d.Prepare();
    ASSERT_EQ(master->setupCalls.size(), 1u);
    // The master is set up once, with its index, the collection size and the rate as an int, after
    // the modules have been set to dynamic mode.
    EXPECT_EQ(master->setupCalls[0], (std::vector<int>{2, 500, int(eDynamicRate::Rate2K)}));

    d.ClearPrepared();
    master->setupText = "Master refused.\n";
    // A setup text from the master becomes Prepare's refusal, and the state is not left as
    // Prepared.
    EXPECT_EQ(refusalOf([&] { d.Prepare(); }), "Master refused.\n");
    EXPECT_NE(d.DynamicState(), eDynamicState::Prepared);
}

TEST(DynamicPrepare, BaseModuleRefusesToBeAMaster)
{
    // A module kind that cannot pace a collection answers with the base
    // texts, which are never empty.
    FakeStreamNetwork network;
    network.addProbes(2);
    // Index 1 is a plain probe, so its calls reach the base module's answers.
    KyraxModule* plain = network.GetModule(1);
    EXPECT_EQ(plain->SetupDynamicMaster(1, 0, eDynamicRate::Rate4K),
              "Unexpected error: Attempt to setup a dynamic master on a module that is not dynamic master capable.\n");
    EXPECT_EQ(plain->ValidateDynamicMaster(), "This module is not dynamic capable.\n");
}

TEST(DynamicStart, DisabledOrUnconnectedReturnsSilently)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.dynamic().setNumberOfModules(1);
    // StartDynamic on a disabled network neither throws nor starts the stream, and the state stays
    // Inactive.
    network.dynamic().StartDynamic();
    EXPECT_EQ(network.stream->starts, 0);
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Inactive);

    network.configure(1);
    network.dynamic().Prepare();
    // On an unconnected network a prepared collection is not started and stays Prepared, so a
    // later start can still use it.
    network.Configuration()->Connected = false;
    network.dynamic().StartDynamic();
    EXPECT_EQ(network.stream->starts, 0);
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Prepared);
}

TEST(DynamicStart, Refusals)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    KyraxDynamic& d = network.dynamic();
    // The refusals come in order: not prepared, network busy, wrong speed, and lack of capability.
    EXPECT_EQ(refusalOf([&] { d.StartDynamic(); }), "Dynamic must be prepared before starting a collection.");
    d.Prepare();
    network.Configuration()->OperationState = eOperationState::BufferedActive;
    EXPECT_EQ(refusalOf([&] { d.StartDynamic(); }), "Cannot start dynamic whilst performing another Kyrax operation.");
    network.Configuration()->OperationState = eOperationState::Idle;
    network.Configuration()->NetSpeed = eNetSpeed::Low;
    EXPECT_EQ(refusalOf([&] { d.StartDynamic(); }),
              "Traditional Dynamic(rates other than Dynamic 2) is only available at network speed High.\n");
    // The speed is still Low here, yet the capability text is returned, so the capability check
    // comes before the speed check.
    network.Configuration()->Capabilities[CapabilityDynamic] = false;
    network.Configuration()->Capabilities[CapabilityDynamic2] = false;
    EXPECT_EQ(refusalOf([&] { d.StartDynamic(); }), "Network configuration is not dynamic capable.");
    // None of the refused starts reached the stream.
    EXPECT_EQ(network.stream->starts, 0);
}
