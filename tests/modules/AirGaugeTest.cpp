// The air gauge and analogue input kinds without a device: the bytes each
// configuration item travels as, the limit conversions by display unit, the
// failure texts, mastering and factory reset with the identity re-read, and
// the gauge's document keys.
#include "ConfigMemoryBus.h"
#include "Refusals.h"
#include "StandaloneModule.h"

#include "KyraxModuleAGM.h"
#include "KyraxModuleAIM.h"
#include "KyraxModuleStatus.h"
#include "KyraxXml.h"

#include <gtest/gtest.h>

#include <libxml/xmlwriter.h>

#include <functional>
#include <optional>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

using le = ConfigMemoryBus;

// The items of a gauge as it leaves the factory, in their stored widths.
std::map<int, Bytes> factoryItems()
{
    // Maps each item number to its bytes in the width the gauge stores it. Item 4, 10000000, reads
    // back as a minimum pressure of 1.0. Item 5, -500000, reads back as a master minimum of -0.05.
    return {{1, le::le(0, 1)},         {4, le::le(10000000, 4)},  {5, le::le(-500000, 8)},
            {6, le::le(30000000, 4)},  {7, le::le(500000, 8)},    {12, le::le(0, 1)},
            {13, le::le(1234, 4)},     {15, le::le(0, 1)},        {16, le::le(0, 1)},
            {17, le::le(0, 1)},        {24, le::le(0, 1)},        {28, le::le(21500000, 4)},
            {34, le::le(0, 1)},        {39, le::le(0, 1)},        {41, le::le(0, 1)},
            {42, le::le(300000, 8)},   {43, le::le(-300000, 8)},  {45, le::le(10, 4)},
            {46, le::le(0, 4)}};
}

// The bus is installed on config before the gauge is built on that same config. config must
// therefore stay declared first, because the members are initialised in declaration order. Reads
// answer from bus.items, and writes update it.
class AirGauge : public ::testing::Test {
protected:
    AirGauge() : bus(installConfigMemoryBus(config)), gauge(moduleOn<KyraxModuleAGM>(config))
    {
        bus.items = factoryItems();
    }
    // The payloads of the configuration writes sent so far.
    std::vector<Bytes> writes() const
    {
        // Only payloads starting with 'b' count as configuration writes.
        std::vector<Bytes> out;
        for (const Bytes& p : bus.sent)
            if (p[0] == 'b')
                out.push_back(p);
        return out;
    }

    NetworkConfiguration config;
    ConfigMemoryBus& bus;
    std::unique_ptr<KyraxModuleAGM> gauge;
};

TEST_F(AirGauge, EachSetterWritesItsItemInItsWidth)
{
    struct Case {
        const char* what;
        std::function<void(KyraxModuleAGM&)> set;
        int item;
        Bytes stored;
    };
    // Each setter's stored bytes are given in that item's width. For example, -0.00000019 x 10^7
    // is -1.9, which is kept as -1. 1000.0 gives 10^10, which fits only because item 7 is 8 bytes
    // wide.
    const Case cases[] = {
        {"display unit", [](auto& g) { g.setDisplayUnitsOfMeasure(eAGM_UOM::mils); }, 17, {2}},
        {"display rotation", [](auto& g) { g.setRotateDisplay(eAGM_RotateDisplay::Rotate270); }, 16, {3}},
        {"keyboard rotation", [](auto& g) { g.setRotateKeyboard(true); }, 24, {1}},
        {"measurement mode", [](auto& g) { g.setMeasurementMode(eAGM_MeasurementMode::Absolute); }, 34, {1}},
        {"show PSI", [](auto& g) { g.setShowPSIReading(true); }, 15, {1}},
        {"pressure output", [](auto& g) { g.setOutputReadingAsPressure(true); }, 46, le::le(1, 4)},
        {"passcode", [](auto& g) { g.setPasscode(99999999); }, 13, le::le(99999999, 4)},
        // x 10^7, truncated toward zero
        {"master min pressure", [](auto& g) { g.setMasterMinPressure(1.23456789); }, 4, le::le(12345678, 4)},
        {"master max pressure", [](auto& g) { g.setMasterMaxPressure(-2.5); }, 6, le::le(-25000000, 4)},
        {"master min reading", [](auto& g) { g.setMasterMinReadingInUOM(-0.00000019); }, 5, le::le(-1, 8)},
        {"master max reading", [](auto& g) { g.setMasterMaxReadingInUOM(1000.0); }, 7, le::le(10000000000, 8)},
    };
    // Bytes 2 and 3 of the payload hold the item number, low byte first. Item 17, for instance, is
    // 17 | 0 << 8.
    for (const Case& c : cases) {
        bus.sent.clear();
        c.set(*gauge);
        const std::vector<Bytes> sent = writes();
        ASSERT_EQ(sent.size(), 1u) << c.what;
        EXPECT_EQ(sent[0][2] | (sent[0][3] << 8), c.item) << c.what;
        EXPECT_EQ(bus.items[c.item], c.stored) << c.what;
    }
}

TEST_F(AirGauge, EachGetterReadsItsItem)
{
    // Display unit 1 reads as inches and rotation 4 as RotateAuto. Item 46 holds 2, and any
    // non-zero value reads as true.
    bus.items[17] = {1};
    bus.items[16] = {4};
    bus.items[24] = {7};  // any non-zero byte is true
    bus.items[34] = {1};
    bus.items[15] = {0};
    bus.items[46] = le::le(2, 4);
    bus.items[13] = le::le(99999999, 4);
    bus.items[28] = le::le(-12345678, 4);
    bus.items[39] = {1};
    bus.items[7] = le::le(-10000000000, 8);

    EXPECT_EQ(gauge->DisplayUnitsOfMeasure(), eAGM_UOM::inches);
    EXPECT_EQ(gauge->RotateDisplay(), eAGM_RotateDisplay::RotateAuto);
    EXPECT_TRUE(gauge->RotateKeyboard());
    EXPECT_EQ(gauge->MeasurementMode(), eAGM_MeasurementMode::Absolute);
    EXPECT_FALSE(gauge->ShowPSIReading());
    EXPECT_TRUE(gauge->OutputReadingAsPressure());
    EXPECT_EQ(gauge->Passcode(), 99999999u);
    // Item 28 is divided by 10^7: -12345678 reads as -1.2345678.
    EXPECT_DOUBLE_EQ(gauge->PressureReading(), -1.2345678);
    EXPECT_TRUE(gauge->IsMastered());
    // Items 4, 6 and 5 keep their factory values: 1.0, 3.0 and -0.05. Item 7 was overwritten, so
    // -10^10 / 10^7 gives -1000.
    EXPECT_DOUBLE_EQ(gauge->MasterMinPressure(), 1.0);
    EXPECT_DOUBLE_EQ(gauge->MasterMaxPressure(), 3.0);
    EXPECT_DOUBLE_EQ(gauge->MasterMinReadingInUOM(), -0.05);
    EXPECT_DOUBLE_EQ(gauge->MasterMaxReadingInUOM(), -1000.0);
}

TEST_F(AirGauge, LimitsAreKeptInMillimetresAndGivenInTheDisplayUnit)
{
    struct Case {
        eAGM_UOM unit;
        bool high;
        double set;
        long long stored;  // millimetres x 10^7
        double readBack;
    };
    const Case cases[] = {
        {eAGM_UOM::mm, true, 0.0125, 125000, 0.0125},
        {eAGM_UOM::mm, false, -0.03, -300000, -0.03},
        {eAGM_UOM::inches, true, 1.0, 254000000, 1.0},
        {eAGM_UOM::inches, false, -0.001, -254000, -0.001},
        // truncate(truncate(10^10 x 25.4) / 1000)
        {eAGM_UOM::mils, false, 1000.0, 254000000, 1000.0},
        {eAGM_UOM::mils, true, 1.5, 381000, 1.5},
        // every step truncates: 0.00000015 inches is 1 x 10^-7 inches, 25 x
        // 10^-7 mm, and reads back as less than one ten-millionth of an inch
        {eAGM_UOM::inches, true, 0.00000015, 25, 0.0},
    };
    // The unit byte is written straight into the bus, so no unit setter is involved.
    for (const Case& c : cases) {
        bus.items[17] = {(unsigned char)c.unit};
        const int item = c.high ? 42 : 43;
        if (c.high)
            gauge->setLimitHigh(c.set);
        else
            gauge->setLimitLow(c.set);
        EXPECT_EQ(bus.items[item], le::le(c.stored, 8)) << int(c.unit) << " " << c.set;
        EXPECT_DOUBLE_EQ(c.high ? gauge->LimitHigh() : gauge->LimitLow(), c.readBack)
            << int(c.unit) << " " << c.set;
    }
}

TEST_F(AirGauge, PasscodeOutOfRangeIsRefusedBeforeSending)
{
    // The passcode is accepted from 0 to 99999999. Nine digits and negative values are refused
    // before anything is sent.
    for (int code : {100000000, -1}) {
        bus.sent.clear();
        EXPECT_EQ(refusalOf([&] { gauge->setPasscode(code); }), "Invalid passcode.") << code;
        EXPECT_TRUE(bus.sent.empty());
    }
    gauge->setPasscode(0);
    EXPECT_EQ(bus.items[13], le::le(0, 4));
}

TEST_F(AirGauge, EveryOperationNamesWhatFailedWhenTheGaugeDoesNotAnswer)
{
    // With the bus silent, each operation throws its own text. Several operations share the units
    // text, as the table shows.
    bus.silent = true;
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { gauge->DisplayUnitsOfMeasure(); }, "Unable to get AGM Units of Measure setting."},
        {[&] { gauge->setDisplayUnitsOfMeasure(eAGM_UOM::mm); }, "Unable to set AGM Units of Measure setting."},
        {[&] { gauge->IsMastered(); }, "Unable to get AGM Units of Measure setting."},
        {[&] { gauge->MasterMinReadingInUOM(); }, "Unable to get master minimum."},
        {[&] { gauge->setMasterMinReadingInUOM(1); }, "Unable to set master minimum."},
        {[&] { gauge->MasterMaxReadingInUOM(); }, "Unable to get master maximum."},
        {[&] { gauge->setMasterMaxReadingInUOM(1); }, "Unable to set master maximum."},
        {[&] { gauge->MasterMinPressure(); }, "Unable to get master minimum pressure."},
        {[&] { gauge->setMasterMinPressure(1); }, "Unable to set master minimum pressure."},
        {[&] { gauge->MasterMaxPressure(); }, "Unable to get master maximum pressure."},
        {[&] { gauge->setMasterMaxPressure(1); }, "Unable to set master maximum pressure."},
        {[&] { gauge->MeasurementMode(); }, "Unable to get AGM Measurement Mode setting."},
        {[&] { gauge->setMeasurementMode(eAGM_MeasurementMode::Absolute); },
         "Unable to set AGM Measurement Mode setting."},
        {[&] { gauge->Passcode(); }, "Unable to get passcode."},
        {[&] { gauge->setPasscode(7); }, "Unable to set passcode."},
        {[&] { gauge->RotateDisplay(); }, "Unable to get the air gauge module display rotation setting."},
        {[&] { gauge->setRotateDisplay(eAGM_RotateDisplay::Rotate90); }, "Unable to set AGM Units of Measure setting."},
        {[&] { gauge->RotateKeyboard(); }, "Unable to get AGM Keyboard Rotation Setting."},
        {[&] { gauge->setRotateKeyboard(true); }, "Unable to set AGM Keyboard Rotation Setting."},
        {[&] { gauge->PressureReading(); }, "Unable to get pressure sensor reading."},
        {[&] { gauge->ShowPSIReading(); }, "Unable to get AGM Display - Show PSI mode."},
        {[&] { gauge->setShowPSIReading(true); }, "Unable to set AGM Display - Show PSI mode."},
        {[&] { gauge->OutputReadingAsPressure(); }, "Unable to get AGM OutputPressureInsteadOfReading Setting."},
        {[&] { gauge->setOutputReadingAsPressure(true); },
         "Unable to set AGM OutputPressureInsteadOfReading Setting."},
        {[&] { gauge->ResetFactorySettings(); }, "Unable to send reset to factory settings command."},
        {[&] { gauge->ApplyMastering(); }, "Unable to apply mastering."},
    };
    for (const auto& [operation, text] : cases)
        EXPECT_EQ(refusalOf(operation), text);
    // The limits read the display unit first.
    EXPECT_EQ(refusalOf([&] { gauge->LimitHigh(); }), "Unable to get AGM Units of Measure setting.");
    bus.silent = false;
    // Now the bus answers, but the limit items are gone, so each get and set of a limit fails with
    // that limit's own text.
    bus.items.erase(42);
    bus.items.erase(43);
    EXPECT_EQ(refusalOf([&] { gauge->LimitHigh(); }), "Unable to get AGM High Limit.");
    EXPECT_EQ(refusalOf([&] { gauge->setLimitHigh(1); }), "Unable to set AGM High Limit.");
    EXPECT_EQ(refusalOf([&] { gauge->LimitLow(); }), "Unable to get AGM Low Limit.");
    EXPECT_EQ(refusalOf([&] { gauge->setLimitLow(1); }), "Unable to set AGM Low Limit.");
}

TEST_F(AirGauge, ValuesTheItemsCannotHoldAreRefusedWithoutWriting)
{
    // 215.0 x 10^7 is 2150000000, which is over the 2147483647 a signed 4-byte item holds. 1e300
    // overflows the 8-byte item as well. Both are refused before any write is sent.
    bus.sent.clear();
    EXPECT_EQ(refusalOf([&] { gauge->setMasterMinPressure(215.0); }), "Unable to set master minimum pressure.");
    EXPECT_EQ(refusalOf([&] { gauge->setMasterMaxReadingInUOM(1e300); }), "Unable to set master maximum.");
    EXPECT_TRUE(writes().empty());
}

TEST_F(AirGauge, DisplayAndEndBandHaveTheirDefaultsWhenUnknown)
{
    // Item 41 decides HasDisplay. Only the value 1 means no display: 0, 2 or a missing item all
    // read as having one.
    struct Case {
        std::optional<Bytes> noDisplay;
        bool hasDisplay;
    };
    const Case cases[] = {{Bytes{1}, false}, {Bytes{0}, true}, {Bytes{2}, true}, {std::nullopt, true}};
    for (const Case& c : cases) {
        if (c.noDisplay)
            bus.items[41] = *c.noDisplay;
        else
            bus.items.erase(41);
        EXPECT_EQ(gauge->HasDisplay(), c.hasDisplay);
    }
    // The end band comes from item 45. It falls back to 10 when the item is missing, and also when
    // the gauge is silent, instead of throwing.
    bus.items[45] = le::le(25, 4);
    EXPECT_EQ(gauge->EndBandSizeMicrons(), 25);
    bus.items.erase(45);
    EXPECT_EQ(gauge->EndBandSizeMicrons(), 10);
    bus.silent = true;
    EXPECT_TRUE(gauge->HasDisplay());
    EXPECT_EQ(gauge->EndBandSizeMicrons(), 10);
}

// A gauge's identify and get-info answers, so that an identity re-read
// rebuilds the reading format from them.
void answerIdentity(FakeBus& bus, const std::string& deviceType)
{
    // The identify answer holds the serial, then the twelve-character device type, then the
    // version text, followed by two zero bytes. The get-info answer is fixed.
    Bytes identify{'I'};
    for (char ch : std::string("AGM0000001") + deviceType + "V1.00")
        identify.push_back((unsigned char)ch);
    identify.push_back(0);
    identify.push_back(0);
    bus.answers['I'] = identify;
    Bytes info{'B', 'D', 'P', ' ', ' ', 150, 0, 0, 0};
    for (char ch : std::string("mm    00010000000000324000000100"))
        info.push_back((unsigned char)ch);
    bus.answers['B'] = info;
}

TEST_F(AirGauge, MasteringAndFactoryResetReReadTheIdentity)
{
    // Mastering writes item 1, and factory reset writes item 12.
    const std::pair<std::function<void()>, int> cases[] = {
        {[&] { gauge->ApplyMastering(); }, 1},
        {[&] { gauge->ResetFactorySettings(); }, 12},
    };
    for (const auto& [operation, item] : cases) {
        answerIdentity(bus, item == 1 ? "AGM/MASTERED" : "AGM/FACTORY ");
        bus.sent.clear();
        operation();
        // The sequence is exactly one write, then identify, then get-info.
        EXPECT_EQ(bus.letters(), "bIB");
        EXPECT_EQ(bus.sent[0][2], item);
        EXPECT_EQ(bus.sent[0][6], 1);  // one byte
        EXPECT_EQ(bus.sent[0][7], 1);  // of value 1
        // The padded type "AGM/FACTORY " reads back without its trailing space.
        EXPECT_EQ(gauge->DeviceType(), item == 1 ? "AGM/MASTERED" : "AGM/FACTORY");
    }
}

TEST_F(AirGauge, IdentityThatCannotBeReReadFailsTheUpdate)
{
    // identify unanswered: get-info is not asked
    bus.sent.clear();
    EXPECT_EQ(refusalOf([&] { gauge->ResetFactorySettings(); }), "Unable To Update Info.");
    EXPECT_EQ(bus.letters(), "bI");
    answerIdentity(bus, "AGM         ");
    bus.answers.erase('B');
    // Here identify answers but get-info does not, and UpdateInfo still fails.
    EXPECT_EQ(refusalOf([&] { gauge->UpdateInfo(); }), "Unable To Update Info.");
}

TEST_F(AirGauge, DocumentKeysApplyOneByOne)
{
    // Key values are matched without regard to case. An unknown mode leaves item 34 at its factory
    // 0.
    gauge->LoadXML({{"DISPLAYUNITSOFMEASURE", "inches"},
                    {"DISPLAYSHOWPSI", "tRuE"},
                    {"MEASUREMENTMODE", "NoSuchMode"},  // dropped
                    {"ROTATEDISPLAY", "Rotate180"},
                    {"ROTATEKEYBOARD", "yes"},  // anything but "true" is false
                    {"OUTPUTPSI", "true"}});
    // inches is stored as 1 and Rotate180 as 2.
    EXPECT_EQ(bus.items[17], Bytes{1});
    EXPECT_EQ(bus.items[15], Bytes{1});
    EXPECT_EQ(bus.items[34], Bytes{0});
    EXPECT_EQ(bus.items[16], Bytes{2});
    EXPECT_EQ(bus.items[24], Bytes{0});
    EXPECT_EQ(bus.items[46], le::le(1, 4));

    // A gauge that refuses one setting still takes the rest.
    bus.items.erase(17);
    gauge->LoadXML({{"DISPLAYUNITSOFMEASURE", "mm"}, {"OUTPUTPSI", "False"}});
    EXPECT_EQ(bus.items[46], le::le(0, 4));
}

struct WriterCloser {
    void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
};

class SavedAirGauge : public AirGauge {
protected:
    // The module element the gauge's SaveXML writes.
    std::string saved()
    {
        // config.XmlWriter points at this writer only during SaveXML. It is cleared on both the
        // normal and the exception path, so config is never left holding a freed writer.
        xmlBufferPtr buffer = xmlBufferCreate();
        std::unique_ptr<xmlTextWriter, WriterCloser> writer(xmlNewTextWriterMemory(buffer, 0));
        config.XmlWriter = writer.get();
        xmlTextWriterStartDocument(writer.get(), nullptr, nullptr, nullptr);
        xmlTextWriterStartElement(writer.get(), BAD_CAST "Module_0");
        try {
            gauge->SaveXML();
        } catch (...) {
            config.XmlWriter = nullptr;
            writer.reset();
            xmlBufferFree(buffer);
            throw;
        }
        // Ending the document closes the open Module_0 element. The expected tail is therefore
        // "</Module_0>" followed by a newline.
        xmlTextWriterEndDocument(writer.get());
        config.XmlWriter = nullptr;
        writer.reset();
        // The writer is freed before the buffer's content is copied out.
        const std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
        xmlBufferFree(buffer);
        return text;
    }
};

TEST_F(SavedAirGauge, KeysFollowTheProbesInTheirOrder)
{
    // Unit 2 is written as mils and rotation 1 as Rotate90. Items 34 and 24 keep their factory 0,
    // which gives ZeroToScale and False.
    bus.items[17] = {2};
    bus.items[15] = {1};
    bus.items[16] = {1};
    bus.items[46] = le::le(1, 4);
    const std::string text = saved();
    const std::string ours = "<DisplayUnitsOfMeasure>mils</DisplayUnitsOfMeasure>"
                             "<DisplayShowPSI>True</DisplayShowPSI>"
                             "<MeasurementMode>ZeroToScale</MeasurementMode>"
                             "<RotateDisplay>Rotate90</RotateDisplay>"
                             "<RotateKeyboard>False</RotateKeyboard>"
                             "<OutputPSI>True</OutputPSI></Module_0>";
    ASSERT_GE(text.size(), ours.size() + 1);
    EXPECT_EQ(text.substr(text.size() - ours.size() - 1), ours + "\n");
    // The gauge's own keys come after Units_Of_Measurement in the same element.
    EXPECT_LT(text.find("<Units_Of_Measurement>"), text.find("<DisplayUnitsOfMeasure>"));

    // Every value is read from the gauge: one that does not answer fails the save.
    bus.silent = true;
    // The save fails at its first read, the display unit.
    EXPECT_EQ(refusalOf([&] { saved(); }), "Unable to get AGM Units of Measure setting.");
}

TEST(AnalogueInput, IsAProbeWithTheReadyBitPreset)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModuleAIM>(config);
    // A fresh analogue input already has status 0x0800, and it reports that it supports difference
    // mode and dynamic range markers.
    EXPECT_EQ(module->ModuleStatus()->Status(), 0x0800);
    EXPECT_TRUE(module->DifferenceModeCapable());
    EXPECT_TRUE(module->DynamicRangeMarkers());
}

} // namespace
