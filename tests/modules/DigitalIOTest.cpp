// The digital I/O modules against simulated ones: pins, output levels and the
// preset word that carries them, debounce, the DIO2's configuration memory,
// the network document keys, and the DIO2 as dynamic master.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModuleDIOM.h"
#include "KyraxModuleDIOM2.h"
#include "ModuleBuffered.h"
#include "NetworkConfiguration.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

constexpr const char* FirstId = "K2DIOM0001";
constexpr const char* SecondId = "K3DIO20002";

// Preset command payload: 'P', the module address, then the word in four little-endian bytes; for
// example presetPayload(1, 0xF6) gives {'P', 1, 0xF6, 0, 0, 0}.
Bytes presetPayload(int address, unsigned int word)
{
    return {'P', (unsigned char)address, (unsigned char)(word & 0xFF), (unsigned char)(word >> 8 & 0xFF),
            (unsigned char)(word >> 16 & 0xFF), (unsigned char)(word >> 24)};
}

// The (mode, value) pairs of the set-mode commands the host sent, values as
// the 16 bits on the wire.
std::vector<std::pair<int, int>> setModes(const kyraxsim::ControllerHandle& controller)
{
    std::vector<std::pair<int, int>> sent;
    // Payloads shorter than six bytes are skipped. Code and value are each read little-endian, so
    // {'V', 3, 75, 0, 0, 0} becomes (75, 0).
    for (const Bytes& p : payloadsOf(controller, "V"))
        if (p.size() >= 6)
            sent.emplace_back(p[2] | p[3] << 8, p[4] | p[5] << 8);
    return sent;
}

// Deleters that let unique_ptr release the libxml writer and buffer through libxml's own free
// functions.
struct WriterCloser {
    void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
};
struct BufferFree {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

class DigitalIO : public ::testing::Test {
protected:
    static std::vector<kyraxsim::ModuleSpec> bench()
    {
        kyraxsim::ModuleSpec first = moduleSpec(ModuleKind::DIOM, FirstId);
        // A constant 0xFF reading reports all eight first-generation pins high.
        first.reading = kyraxsim::ReadingSource::constant(0xFF);
        kyraxsim::ModuleSpec second = moduleSpec(ModuleKind::DIO2, SecondId);
        // 0x05 sets bits 0 and 2, which are DIO2 inputs 4 and 6.
        second.reading = kyraxsim::ReadingSource::constant(0x05);
        return {first, second};
    }
    // A null cast result is not checked here; SetUp checks it, where ASSERT_TRUE can abort the
    // test.
    DigitalIO() : s(ethernetController(bench()))
    {
        s.findModules();
        diom = dynamic_cast<KyraxModuleDIOM*>(s.network->GetModule(0));
        dio2 = dynamic_cast<KyraxModuleDIOM2*>(s.network->GetModule(1));
    }
    void SetUp() override { ASSERT_TRUE(diom && dio2); }

    kyraxsim::ModuleHandle first() { return s.module(FirstId); }
    kyraxsim::ModuleHandle second() { return s.module(SecondId); }

    // The elements the module's SaveXML writes, in order, as name=value.
    std::vector<std::string> saved(KyraxModule& module)
    {
        // The writer goes before the buffer it writes into.
        std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
        std::string text;
        {
            std::unique_ptr<xmlTextWriter, WriterCloser> writer(xmlNewTextWriterMemory(buffer.get(), 0));
            xmlTextWriterStartDocument(writer.get(), nullptr, nullptr, nullptr);
            // A wrapper element for the module's elements; EndDocument closes it, and the regex
            // below skips it because its content holds tags.
            xmlTextWriterStartElement(writer.get(), BAD_CAST "Module_1");
            NetworkConfiguration* config = s.network->Configuration();
            // SaveXML writes through the configuration's XmlWriter. The pointer is reset on both
            // the normal path and the exception path, so the configuration never keeps a writer
            // that is about to be freed.
            config->XmlWriter = writer.get();
            try {
                module.SaveXML();
            } catch (...) {
                config->XmlWriter = nullptr;
                // Rethrown so that a caller such as errorCodeOf sees the failure of a save.
                throw;
            }
            config->XmlWriter = nullptr;
            xmlTextWriterEndDocument(writer.get());
        }
        text = reinterpret_cast<const char*>(xmlBufferContent(buffer.get()));
        // The keys every module writes come first; the kind's own begin at
        // Preset.
        std::vector<std::string> elements;
        // Matches only leaf elements whose open and close names agree (the backreference \1) and
        // whose text has no '<'.
        const std::regex element("<([A-Za-z0-9_]+)>([^<]*)</\\1>");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
            elements.push_back((*it)[1].str() + "=" + (*it)[2].str());
        // When no Preset element is written, `own` is end() and the result is empty.
        const auto own = std::find_if(elements.begin(), elements.end(),
                                      [](const std::string& e) { return e.rfind("Preset=", 0) == 0; });
        return std::vector<std::string>(own, elements.end());
    }

    SimulatedNetwork s;
    KyraxModuleDIOM* diom = nullptr;
    KyraxModuleDIOM2* dio2 = nullptr;
};

TEST_F(DigitalIO, EachGenerationStartsWithItsOwnPinsAndPreset)
{
    EXPECT_EQ(diom->PinCount(), 8);
    EXPECT_EQ(dio2->PinCount(), 10);
    // Out-of-range pins such as 8, 40 and -1 answer input here rather than being refused, unlike
    // setPinConfig.
    for (int pin : {0, 7, 8, 40, -1})
        EXPECT_EQ(diom->PinConfig(pin), eDiomIoPinConfig::input) << pin;
    // The DIO2's split is fixed: pins 0 to 3 are outputs, 4 to 9 are inputs, and the out-of-range
    // -1 and 10 answer input.
    const std::vector<std::pair<int, eDiomIoPinConfig>> fixedSplit = {
        {0, eDiomIoPinConfig::output}, {3, eDiomIoPinConfig::output}, {4, eDiomIoPinConfig::input},
        {9, eDiomIoPinConfig::input},  {-1, eDiomIoPinConfig::input}, {10, eDiomIoPinConfig::input}};
    for (const auto& [pin, config] : fixedSplit)
        EXPECT_EQ(dio2->PinConfig(pin), config) << pin;
    // The first generation starts with all eight bits high (0xFF); the DIO2's four outputs start
    // low, giving 0.
    EXPECT_EQ(diom->evaluatePreset(), 0xFFu);
    EXPECT_EQ(dio2->evaluatePreset(), 0x00u);
    for (int pin = 0; pin < 4; ++pin)
        EXPECT_EQ(dio2->OutputPinState(pin), eDiomIoPinState::low);
    EXPECT_EQ(diom->DebounceTime(), eDiomInputDebounceTime::None);
    EXPECT_EQ(dio2->TxSync(), 0);
    EXPECT_EQ(dio2->DynamicMasterMode(), eDynamicMasterMode::NotMaster);
    EXPECT_TRUE(dio2->DynamicMasterCapable());
    EXPECT_FALSE(diom->DynamicMasterCapable());
}

TEST_F(DigitalIO, FirstGenerationOutputsTravelAsOnePresetWord)
{
    // Each step's preset word follows from all the steps before it.
    struct Step {
        std::function<void()> change;
        unsigned int preset;
    };
    // Worked through: pin 3 becomes an output at high, 0xFF; pin 3 low clears bit 3, 0xF7; pin 0
    // becomes an output at high, still 0xF7; pin 0 low, 0xF6; the out-of-range level 7 on pin 3
    // counts as high, 0xFE; configuration 5 on pin 0 counts as input, 0xFF.
    const std::vector<Step> steps = {
        {[&] { diom->setPinConfig(3, eDiomIoPinConfig::output); }, 0xFF},
        {[&] { diom->setOutputPinState(3, eDiomIoPinState::low); }, 0xF7},
        {[&] { diom->setPinConfig(0, eDiomIoPinConfig::output); }, 0xF7},
        {[&] { diom->setOutputPinState(0, eDiomIoPinState::low); }, 0xF6},
        {[&] { diom->setOutputPinState(3, eDiomIoPinState(7)); }, 0xFE},
        // An input never drives low, whatever level it last had.
        {[&] { diom->setPinConfig(0, eDiomIoPinConfig(5)); }, 0xFF},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The trace is cleared per step so that exactly one 'P' must appear, even for step 2,
        // where the word stays 0xF7 and is still sent.
        s.controller().clearTrace();
        steps[i].change();
        EXPECT_EQ(diom->evaluatePreset(), steps[i].preset) << "step " << i;
        EXPECT_EQ(payloadsOf(s.controller(), "P"), (std::vector<Bytes>{presetPayload(1, steps[i].preset)}))
            << "step " << i;
        EXPECT_EQ(first().state().lastPreset, steps[i].preset) << "step " << i;
    }
    EXPECT_EQ(diom->PinConfig(3), eDiomIoPinConfig::output);
    // The out-of-range level stored for pin 3 reads back as high.
    EXPECT_EQ(diom->OutputPinState(3), eDiomIoPinState::high);
    // The out-of-range configuration stored for pin 0 reads back as input.
    EXPECT_EQ(diom->PinConfig(0), eDiomIoPinConfig::input);
}

TEST_F(DigitalIO, InputLevelsAreBitsOfAFreshReading)
{
    // The simulated module reads all pins high except one it drives low.
    diom->setPinConfig(5, eDiomIoPinConfig::output);
    diom->setOutputPinState(5, eDiomIoPinState::low);
    for (int pin = 0; pin < 8; ++pin)
        EXPECT_EQ(diom->InputPinState(pin), pin != 5) << pin;

    // DIO2 inputs 4 to 9 are bits 0 to 5; the reading is 0b000101, then
    // inverted on input 5 (bit 1) and 4 (bit 0) by the input polarity.
    const std::vector<bool> plain = {true, false, true, false, false, false};
    for (int pin = 4; pin <= 9; ++pin)
        EXPECT_EQ(dio2->InputPinState(pin), plain[std::size_t(pin - 4)]) << pin;
    // Mask 0x03 inverts bits 0 and 1, so input 4 turns from true to false and input 5 from false
    // to true.
    dio2->setInPolarityMask(0x03);
    EXPECT_FALSE(dio2->InputPinState(4));
    EXPECT_TRUE(dio2->InputPinState(5));
    s.controller().clearTrace();
    dio2->InputPinState(9);
    // Each InputPinState call sends its own "1" reading command; no earlier reading is reused.
    EXPECT_EQ(payloadsOf(s.controller(), "1").size(), 1u) << "one reading per question";
}

TEST_F(DigitalIO, SecondGenerationOutputsAreTheLowFourBits)
{
    dio2->setOutputPinState(0, eDiomIoPinState::high);
    dio2->setOutputPinState(2, eDiomIoPinState::high);
    // High on pins 0 and 2 sets bits 0 and 2, giving 0x05; the DIO2 answers at address 2.
    EXPECT_EQ(dio2->evaluatePreset(), 0x05u);
    EXPECT_EQ(payloadsOf(s.controller(), "P").back(), presetPayload(2, 0x05));
    EXPECT_EQ(dio2->OutputPinState(2), eDiomIoPinState::high);
    EXPECT_EQ(dio2->OutputPinState(1), eDiomIoPinState::low);
    dio2->setOutputPinState(2, eDiomIoPinState::low);
    // Pin 2 back to low clears bit 2, leaving only bit 0, which is 0x01.
    EXPECT_EQ(second().state().lastPreset, 0x01u);
}

TEST_F(DigitalIO, PinsOutsideTheModuleAreRefusedBeforeAnythingIsSent)
{
    diom->setPinConfig(1, eDiomIoPinConfig::output);
    s.controller().clearTrace();
    const unsigned int presetBefore = diom->evaluatePreset();
    // Each refusal text is tied to the accessor and the module kind; for example OutputPinState(8)
    // on the DIOM gives the "Input Pin Number" text.
    const std::vector<std::pair<std::function<void()>, std::string>> refusals = {
        {[&] { diom->setPinConfig(8, eDiomIoPinConfig::output); }, "Invalid DIOM Pin Number"},
        {[&] { diom->setPinConfig(-1, eDiomIoPinConfig::output); }, "Invalid DIOM Pin Number"},
        {[&] { diom->InputPinState(8); }, "Invalid DIOM Pin Number"},
        {[&] { diom->OutputPinState(8); }, "Invalid DIOM Input Pin Number"},
        {[&] { diom->setOutputPinState(8, eDiomIoPinState::high); }, "Invalid DIOM Output Pin Number"},
        {[&] { diom->OutputPinState(2); }, "Pin is not configured as an output"},
        {[&] { diom->setOutputPinState(2, eDiomIoPinState::low); }, "Pin is not configured as an output"},
        {[&] { dio2->OutputPinState(4); }, "Invalid DIOM2 Input Pin Number"},
        {[&] { dio2->OutputPinState(-1); }, "Invalid DIOM2 Input Pin Number"},
        {[&] { dio2->setOutputPinState(4, eDiomIoPinState::high); }, "Invalid DIOM2 Output Pin Number"},
        {[&] { dio2->InputPinState(3); }, "Invalid DIOM2 Input Pin Number"},
        {[&] { dio2->InputPinState(10); }, "Invalid DIOM2 Input Pin Number"},
    };
    for (const auto& [operation, text] : refusals)
        EXPECT_EQ(refusalOf(operation), text);
    // No command of any kind reached either module.
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
    EXPECT_EQ(diom->evaluatePreset(), presetBefore);
    EXPECT_EQ(dio2->evaluatePreset(), 0x00u);
}

TEST_F(DigitalIO, AFailedPresetKeepsTheNewMasksAndSaysWhy)
{
    first().setSilent(true);
    EXPECT_EQ(refusalOf([&] { diom->setPinConfig(6, eDiomIoPinConfig::output); }), "Error setting preset 255");
    EXPECT_EQ(diom->PinConfig(6), eDiomIoPinConfig::output);
    EXPECT_EQ(refusalOf([&] { diom->setOutputPinState(6, eDiomIoPinState::low); }), "Error setting preset 255");
    EXPECT_EQ(diom->OutputPinState(6), eDiomIoPinState::low);
    // The masks were kept despite both failures: pin 6 is an output driven low, which clears bit 6
    // of 0xFF and gives 0xBF.
    EXPECT_EQ(diom->evaluatePreset(), 0xBFu);
}

TEST_F(DigitalIO, FirstGenerationDebounceIsSetOnTheModuleAndForgottenOnFailure)
{
    diom->setDebounceTime(eDiomInputDebounceTime::Time25ms);
    EXPECT_EQ(diom->DebounceTime(), eDiomInputDebounceTime::Time25ms);
    EXPECT_EQ(first().state().debounceMs, 25);
    // Debounce goes out as set-mode code 120 with the time in milliseconds as its value.
    EXPECT_EQ(setModes(s.controller()).back(), (std::pair<int, int>{120, 25}));

    // The simulated module refuses a time it does not have; the Ethernet
    // controller passes that on as the timeout code.
    EXPECT_EQ(errorCodeOf([&] { diom->setDebounceTime(eDiomInputDebounceTime(7)); }), 255);
    // After the refusal the stored time is None, not the earlier Time25ms, while the module still
    // holds its 25 ms.
    EXPECT_EQ(diom->DebounceTime(), eDiomInputDebounceTime::None);
    EXPECT_EQ(first().state().debounceMs, 25);
}

TEST_F(DigitalIO, SecondGenerationSettingsLiveInTheModulesMemory)
{
    struct Item {
        const char* name;
        int item;
        std::function<void()> set;
        std::function<int()> get;
        int value;
    };
    // Items 0 to 3 are each stored as two little-endian bytes; for example 50 becomes {50, 0} and
    // 0xFFFF becomes {0xFF, 0xFF}.
    const std::vector<Item> items = {
        {"debounce", 0, [&] { dio2->setDebounceTime(eDiomInputDebounceTime::Time50ms); },
         [&] { return int(dio2->DebounceTime()); }, 50},
        {"output mode", 1, [&] { dio2->setOutputMode(eDIOOutputMode::TTL); }, [&] { return int(dio2->OutputMode()); },
         2},
        {"output polarity", 2, [&] { dio2->setOutPolarityMask(0x000A); }, [&] { return int(dio2->OutPolarityMask()); },
         0x0A},
        {"input polarity", 3, [&] { dio2->setInPolarityMask(0xFFFF); }, [&] { return int(dio2->InPolarityMask()); },
         0xFFFF},
    };
    for (const Item& i : items) {
        i.set();
        EXPECT_EQ(second().configItem(i.item), (std::vector<std::uint8_t>{std::uint8_t(i.value & 0xFF),
                                                                          std::uint8_t(i.value >> 8)}))
            << i.name;
        EXPECT_EQ(i.get(), i.value) << i.name;
    }
    // Read anew each time: a change on the module shows at once.
    second().setConfigItem(1, {1, 0});
    // Value 1, written straight into item 1, reads back as PNP without any call on dio2, so the
    // getter reads the module.
    EXPECT_EQ(dio2->OutputMode(), eDIOOutputMode::PNP);
    // Item 0 holds the debounce time, and the module's state reflects the 50 written there.
    EXPECT_EQ(second().state().debounceMs, 50);

    second().setSilent(true);
    for (const Item& i : items) {
        // With the module silent, both the setter and the getter fail with code 255, which shows
        // that neither of them uses a stored copy.
        EXPECT_EQ(errorCodeOf(i.set), 255) << i.name;
        EXPECT_EQ(errorCodeOf([&] { i.get(); }), 255) << i.name;
    }
}

TEST_F(DigitalIO, TxSampleIsTheBufferedSetting)
{
    dio2->setTxSample(7);
    EXPECT_EQ(dio2->TxSample(), 7);
    // The module's TxSample and its Buffered part's TxSample report the same value.
    EXPECT_EQ(dio2->Buffered()->TxSample(), 7);
}

TEST_F(DigitalIO, DocumentsCarryEachKindsKeysInOrder)
{
    diom->setPinConfig(1, eDiomIoPinConfig::output);
    diom->setOutputPinState(1, eDiomIoPinState::low);
    diom->setPinConfig(2, eDiomIoPinConfig::output);
    diom->setDebounceTime(eDiomInputDebounceTime::Time10ms);
    // Pin index 1 is written as Pin2 because the document counts pins from 1. Pin 1 low and pin 2
    // high give 0xFF with bit 1 cleared, which is 253. Pins that are not outputs still list high.
    EXPECT_EQ(saved(*diom), (std::vector<std::string>{
                         "Preset=253",           "Pin1_Config=input",    "Pin2_Config=output",
                         "Pin3_Config=output",   "Pin4_Config=input",    "Pin5_Config=input",
                         "Pin6_Config=input",    "Pin7_Config=input",    "Pin8_Config=input",
                         "DebounceTime=Time10ms", "Pin1_OutputState=high", "Pin2_OutputState=low",
                         "Pin3_OutputState=high", "Pin4_OutputState=high", "Pin5_OutputState=high",
                         "Pin6_OutputState=high", "Pin7_OutputState=high", "Pin8_OutputState=high"}));

    dio2->setOutputPinState(3, eDiomIoPinState::high);
    dio2->setOutPolarityMask(9);
    dio2->setOutputMode(eDIOOutputMode::PNP);
    // Output 3 high sets bit 3, giving a preset of 8; the DIO2's four fixed outputs list as Pin1
    // to Pin4.
    EXPECT_EQ(saved(*dio2), (std::vector<std::string>{"Preset=8", "Pin1_Config=output", "Pin2_Config=output",
                                                "Pin3_Config=output", "Pin4_Config=output", "Pin5_Config=input",
                                                "Pin6_Config=input", "Pin7_Config=input", "Pin8_Config=input",
                                                "Pin9_Config=input", "Pin10_Config=input", "DebounceTime=None",
                                                "OutPolarityMask=9", "InPolarityMask=0", "OutputMode=PNP"}));

    second().setSilent(true);
    // With the module silent, saving the DIO2 fails, since its document values come from the
    // module's memory.
    EXPECT_NE(errorCodeOf([&] { saved(*dio2); }), 0);
}

TEST_F(DigitalIO, FirstGenerationDocumentAppliesEachPinsConfigurationBeforeItsState)
{
    // Each pin's configuration is applied before its state. PIN2's state is dropped because that
    // pin is an input, and PIN3's unknown configuration leaves it an input. Only PIN1, which is
    // pin 0, is driven low, so the module receives 0xFE and the PRESET key is not used.
    diom->LoadXML({{"DEBOUNCETIME", "Time5ms"},
                   {"PIN1_CONFIG", "output"},
                   {"PIN1_OUTPUTSTATE", "low"},
                   {"PIN2_CONFIG", "input"},
                   {"PIN2_OUTPUTSTATE", "low"}, // not an output: dropped
                   {"PIN3_CONFIG", "no such configuration"},
                   {"PIN4_CONFIG", "output"},
                   {"PIN4_OUTPUTSTATE", "high"},
                   {"PRESET", "0"}}); // the first generation takes its levels from the pins
    EXPECT_EQ(diom->DebounceTime(), eDiomInputDebounceTime::Time5ms);
    EXPECT_EQ(diom->OutputPinState(0), eDiomIoPinState::low);
    EXPECT_EQ(diom->PinConfig(1), eDiomIoPinConfig::input);
    EXPECT_EQ(diom->PinConfig(2), eDiomIoPinConfig::input);
    EXPECT_EQ(diom->OutputPinState(3), eDiomIoPinState::high);
    EXPECT_EQ(first().state().lastPreset, 0xFEu);
}

TEST_F(DigitalIO, SecondGenerationDocumentTakesThePresetAsItsOutputLevels)
{
    // PRESET 5 sets bits 0 and 2, driving outputs 0 and 2 high. 65537 is 0x10001, whose low 16
    // bits give 1. PIN1_CONFIG "input" cannot change the fixed outputs.
    dio2->LoadXML({{"PRESET", "5"},
                   {"PIN1_CONFIG", "input"}, // written for information only
                   {"OUTPOLARITYMASK", "65537"},
                   {"INPOLARITYMASK", "not a number"},
                   {"OUTPUTMODE", "TTL"},
                   {"DEBOUNCETIME", "Time50ms"}});
    const std::vector<eDiomIoPinState> levels = {eDiomIoPinState::high, eDiomIoPinState::low, eDiomIoPinState::high,
                                                 eDiomIoPinState::low};
    for (int pin = 0; pin < 4; ++pin)
        EXPECT_EQ(dio2->OutputPinState(pin), levels[std::size_t(pin)]) << pin;
    EXPECT_EQ(payloadsOf(s.controller(), "P").back(), presetPayload(2, 5));
    EXPECT_EQ(dio2->PinConfig(0), eDiomIoPinConfig::output);
    EXPECT_EQ(dio2->OutPolarityMask(), 1); // the low 16 bits
    EXPECT_EQ(dio2->OutputMode(), eDIOOutputMode::TTL);
    EXPECT_EQ(dio2->DebounceTime(), eDiomInputDebounceTime::Time50ms);
}

TEST_F(DigitalIO, MasterValidationNamesEveryProblem)
{
    struct Case {
        short txSync;
        eDynamicMasterMode mode;
        std::string problems;
    };
    // Problems are listed with the sync line first and the mode line second. Only TxSync 0 counts
    // as unset, so -3 passes; on the DIO2 only Instant is accepted, and mode value 2 counts as not
    // master.
    const std::vector<Case> cases = {
        {5, eDynamicMasterMode::Instant, ""},
        {0, eDynamicMasterMode::Instant, "No Dynamic Master Sync value has been set.\n"},
        {5, eDynamicMasterMode::HoldOff, "Invalid Module Master Setting"},
        {5, eDynamicMasterMode::Refaction_Reset, "Invalid Module Master Setting"},
        {5, eDynamicMasterMode::Refaction_Preset, "Invalid Module Master Setting"},
        {0, eDynamicMasterMode::NotMaster,
         "No Dynamic Master Sync value has been set.\nModule not set up as dynamic master.\n"},
        {-3, eDynamicMasterMode(2), "Module not set up as dynamic master.\n"},
    };
    for (const Case& c : cases) {
        dio2->setTxSync(c.txSync);
        dio2->setDynamicMasterMode(c.mode);
        EXPECT_EQ(dio2->ValidateDynamicMaster(), c.problems) << c.txSync << " " << int(c.mode);
    }
}

TEST_F(DigitalIO, MasterSetUpSendsTheCollectionThenTheInstantTrigger)
{
    struct Case {
        int modules;
        int size;
        eDynamicRate rate;
        std::vector<std::pair<int, int>> sent;
    };
    // Size is scaled to the 4K rate, then split into code 65 (low half) and code 64 (high half).
    // Rate2K 50000 gives 100000, which is 0x186A0, so the halves are 0x86A0 and 1. Rate1K 100
    // gives 400. A size of 0 or -1 sends 0xFFFF in both halves. Code 67 is 1 only for the custom
    // rate, and TxSync -7 travels as 0xFFF9.
    const std::vector<Case> cases = {
        {2, 1000, eDynamicRate::Rate4K, {{65, 1000}, {64, 0}, {66, 2}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFF9}}},
        {3, 50000, eDynamicRate::Rate2K, {{65, 0x86A0}, {64, 1}, {66, 3}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFF9}}},
        {1, 100, eDynamicRate::Rate1K, {{65, 400}, {64, 0}, {66, 1}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFF9}}},
        {4, 0, eDynamicRate::Dynamic2Custom,
         {{65, 0xFFFF}, {64, 0xFFFF}, {66, 4}, {67, 1}, {75, 0}, {78, 0}, {76, 0xFFF9}}},
        {4, -1, eDynamicRate::Rate2K, {{65, 0xFFFF}, {64, 0xFFFF}, {66, 4}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFF9}}},
    };
    dio2->setTxSync(-7);
    dio2->setDynamicMasterMode(eDynamicMasterMode::Instant);
    for (const Case& c : cases) {
        s.controller().clearTrace();
        EXPECT_EQ(dio2->SetupDynamicMaster(c.modules, c.size, c.rate), "") << c.size;
        EXPECT_EQ(setModes(s.controller()), c.sent) << c.size;
    }
    const kyraxsim::ModuleState armed = second().state();
    // The module keeps what the last case sent: 4 modules and TxSync -7.
    EXPECT_TRUE(armed.dynamicMasterArmed);
    EXPECT_EQ(armed.dynamicMasterModules, 4);
    EXPECT_EQ(armed.dynamicMasterTxSync, -7);

    s.controller().clearTrace();
    dio2->ClearDynamicMaster();
    // Clearing sends only code 75 with value 0.
    EXPECT_EQ(setModes(s.controller()), (std::vector<std::pair<int, int>>{{75, 0}}));
}

TEST_F(DigitalIO, MasterSetUpReportsWhatFailedWithoutThrowing)
{
    dio2->setTxSync(1);
    dio2->setDynamicMasterMode(eDynamicMasterMode::HoldOff);
    s.controller().clearTrace();
    EXPECT_EQ(dio2->SetupDynamicMaster(1, 10, eDynamicRate::Rate4K),
              "Unexpected Error: Invalid Master Mode at KyraxModuleDIOM2::SetupDynamicMaster.\n");
    // HoldOff is not a valid DIO2 mode, so set-up stops after the four collection commands (65,
    // 64, 66, 67) and returns the text instead of throwing.
    EXPECT_EQ(setModes(s.controller()).size(), 4u) << "nothing after the collection settings";

    dio2->setDynamicMasterMode(eDynamicMasterMode::Instant);
    second().setSilent(true);
    EXPECT_EQ(dio2->SetupDynamicMaster(1, 10, eDynamicRate::Rate4K),
              "Master Module: Error setting module collection size.\n"
              "Master Module: Error setting number of modules.\n"
              "Master Module: Error setting master mode.\n"
              "Dynamic Master: Error setting reference action.\n"
              "Dynamic Master: Error setting holdoff value.\n"
              "Dynamic Master: Error setting TxSync value.\n");
    // Seven commands give six lines because codes 65 and 64 share the single collection-size line.
    EXPECT_EQ(setModes(s.controller()).size(), 4u + 7u) << "every command is tried";
    // Clearing does not throw even though the module is silent.
    dio2->ClearDynamicMaster(); // ignores the silence
}

} // namespace
