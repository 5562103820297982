// A network holding one module of every kind, saved to an XML document and
// loaded back, end to end over loopback TCP against the bus simulator. The
// expected document, data/every-kind.xml, was written by hand from the
// document's rules and each kind's keys for the bench and settings below.
#include "DocumentFiles.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "KyraxModuleAGM.h"
#include "KyraxModuleAIM.h"
#include "KyraxModuleDIM.h"
#include "KyraxModuleDIOM.h"
#include "KyraxModuleDIOM2.h"
#include "KyraxModuleDP.h"
#include "KyraxModuleEIM.h"
#include "KyraxModuleLE.h"
#include "KyraxModuleLEIM.h"
#include "KyraxModuleLT.h"
#include "KyraxModuleLTA.h"
#include "KyraxModuleLTH.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KyraxLibrary;
using namespace KyraxTest;
using namespace KyraxDocumentTest;
using kyraxsim::ModuleKind;

namespace {

struct BenchModule {
    ModuleKind kind;
    std::string identity;
    std::string deviceType;
    int stroke;
    std::string name; // given on the saved bench
};

// One module of each kind, in the order they are found and saved. Device
// types and strokes are what each module gives in its identity answer; the
// units are those of each kind's information text, except the linear encoder
// interface module, whose type code makes it millimetres.
const std::vector<BenchModule> Modules = {
    {ModuleKind::DP, "K3DP000201", "DP/2/S", 2, "Bore_1 probe"},
    {ModuleKind::DIM, "K3DI000202", "DIM/TTL", 1, "Foot switch"},
    {ModuleKind::LE, "K3LE000203", "LE/25", 25, "Slide encoder"},
    {ModuleKind::EIM, "K3EI000204", "EIM/TTL", 1, "Spindle encoder"},
    {ModuleKind::LEIM, "K3LI000205", "EIM/TTL", 1, "Table encoder"},
    {ModuleKind::DIOM, "K3DO000206", "DIOM/8", 1, "Lamps"},
    {ModuleKind::DIO2, "K3D2000207", "DIO2/10", 1, "Sorter gates"},
    {ModuleKind::AIM, "K3AI000208", "AIM/10V", 10, "Pressure in"},
    {ModuleKind::AGM, "K3AG000209", "AGM", 1, "Air gauge"},
    {ModuleKind::LT, "K3LT000210", "LASER/10", 10, "Laser A"},
    {ModuleKind::LTA, "K3LA000211", "LASER/10", 10, "Laser B"},
    {ModuleKind::LTH, "K3LH000212", "LASER/10", 10, "Laser head"},
    {ModuleKind::WCM, "K3WC000213", "WCM/BT", 1, "Hand tools"},
};

const std::string& identityOf(ModuleKind kind)
{
    for (const BenchModule& m : Modules)
        if (m.kind == kind)
            return m.identity;
    throw std::logic_error("no module of that kind on the bench");
}

kyraxsim::ControllerSpec everyKindBench()
{
    std::vector<kyraxsim::ModuleSpec> entries;
    for (const BenchModule& m : Modules) {
        // Third-generation firmware, so that every kind that can collects
        // buffered readings and takes part in dynamic collections.
        kyraxsim::ModuleSpec entry = moduleSpec(m.kind, m.identity, 0, 160);
        entry.deviceType = m.deviceType;
        entry.version = "V1.60";
        entry.stroke = m.stroke;
        entries.push_back(entry);
    }
    return ethernetController(entries);
}

template <class Kind> Kind& moduleAs(KyraxNetwork& network, ModuleKind kind)
{
    return dynamic_cast<Kind&>(*network.GetModuleByID(identityOf(kind)));
}

// Gives every module its name and a setting other than its default in each
// of its kind's saved keys.
void changeEverySetting(KyraxNetwork& network)
{
    network.setNetworkName("Cell 7");
    for (const BenchModule& m : Modules)
        network.GetModuleByID(m.identity)->setModuleName(m.name);

    auto& probe = moduleAs<KyraxModuleDP>(network, ModuleKind::DP);
    probe.setAveraging(eAveraging::average64);
    probe.setResolution(eResolution::res16Bit);
    moduleAs<KyraxModuleDIM>(network, ModuleKind::DIM).setReadMode(eDimReadMode::ReadOnSwitch);
    moduleAs<KyraxModuleLE>(network, ModuleKind::LE).setDirection(eDirection::Reversed);

    auto& eim = moduleAs<KyraxModuleEIM>(network, ModuleKind::EIM);
    eim.setEimInterfaceType(eEncoderInterfaceType::SingleEnded);
    eim.setQuadratureMode(eQuadratureMode::quadX2);
    eim.setTxSample(25);
    eim.setTxSync(-3);
    eim.setHoldOff(1000);
    eim.setRefAction(eRefAction::ContinuousReset);

    auto& leim = moduleAs<KyraxModuleLEIM>(network, ModuleKind::LEIM);
    leim.setQuadratureMode(eQuadratureMode::CountAB);
    leim.setTxSample(7);
    leim.setTxSync(12);
    leim.setHoldOff(70000);
    leim.setRefAction(eRefAction::Preset);

    // Pins 1 and 3 outputs, pin 1 driven high and pin 3 low.
    auto& diom = moduleAs<KyraxModuleDIOM>(network, ModuleKind::DIOM);
    diom.setPinConfig(0, eDiomIoPinConfig::output);
    diom.setPinConfig(2, eDiomIoPinConfig::output);
    diom.setOutputPinState(0, eDiomIoPinState::high);
    diom.setOutputPinState(2, eDiomIoPinState::low);
    diom.setDebounceTime(eDiomInputDebounceTime::Time25ms);

    auto& dio2 = moduleAs<KyraxModuleDIOM2>(network, ModuleKind::DIO2);
    dio2.setOutputPinState(0, eDiomIoPinState::high);
    dio2.setOutputPinState(2, eDiomIoPinState::high);
    dio2.setDebounceTime(eDiomInputDebounceTime::Time10ms);
    dio2.setOutputMode(eDIOOutputMode::PNP);
    dio2.setOutPolarityMask(0x000A);
    dio2.setInPolarityMask(0x03F0);

    auto& aim = moduleAs<KyraxModuleAIM>(network, ModuleKind::AIM);
    aim.setAveraging(eAveraging::average8);
    aim.setResolution(eResolution::res18Bit);

    auto& agm = moduleAs<KyraxModuleAGM>(network, ModuleKind::AGM);
    agm.setAveraging(eAveraging::average32);
    agm.setDisplayUnitsOfMeasure(eAGM_UOM::inches);
    agm.setShowPSIReading(true);
    agm.setMeasurementMode(eAGM_MeasurementMode::Absolute);
    agm.setRotateDisplay(eAGM_RotateDisplay::Rotate180);
    agm.setRotateKeyboard(true);
    agm.setOutputReadingAsPressure(true);

    moduleAs<KyraxModuleLT>(network, ModuleKind::LT).setAveraging(eAveraging::average4);
    auto& lta = moduleAs<KyraxModuleLTA>(network, ModuleKind::LTA);
    lta.setAveraging(eAveraging::average128);
    lta.setMeasuringRate(eMeasuringRate::rate4kHz);
    moduleAs<KyraxModuleLTH>(network, ModuleKind::LTH).setResolution(eResolution::res16Bit);

    network.setNetSpeed(eNetSpeed::High);
}

TEST(EveryKindDocument, SavesEachKindsKeysByTheDocumentRules)
{
    SimulatedNetwork sim(everyKindBench());
    sim.findModules();
    changeEverySetting(*sim.network);

    DocumentDirectory dir;
    sim.network->Save(dir.path("saved.xml"));

    EXPECT_EQ(contentsOf(dir.path("saved.xml")), contentsOf(dataFile("every-kind.xml")));
}

// Loads the document into modules at their factory settings, checks that
// every kind's settings reached the module (in the simulator's state where
// the module shows them, through the library otherwise), and saves again.
TEST(EveryKindDocument, LoadRestoresEveryKindsSettingsAndSavesTheSameDocument)
{
    SimulatedNetwork sim(everyKindBench());
    KyraxNetwork& network = *sim.network;

    network.Load(dataFile("every-kind.xml"));

    ASSERT_EQ(network.ModuleCount(), int(Modules.size()));
    for (std::size_t i = 0; i < Modules.size(); ++i) {
        SCOPED_TRACE(Modules[i].identity);
        EXPECT_EQ(network.GetModule(unsigned(i))->ModuleID(), Modules[i].identity);
        EXPECT_EQ(network.GetModule(unsigned(i))->ModuleName(), Modules[i].name);
    }
    EXPECT_EQ(network.NetSpeed(), eNetSpeed::High);
    EXPECT_EQ(network.Description(), "VIVED 2 (ETHSIM0001)");

    auto state = [&](ModuleKind kind) { return sim.module(identityOf(kind)).state(); };
    EXPECT_EQ(state(ModuleKind::DP).averaging, 64);
    EXPECT_EQ(state(ModuleKind::DP).resolutionBits, 16);
    EXPECT_EQ(state(ModuleKind::DIM).readMode, int(eDimReadMode::ReadOnSwitch));
    EXPECT_TRUE(state(ModuleKind::LE).directionReversed);

    EXPECT_EQ(state(ModuleKind::EIM).interfaceType, int(eEncoderInterfaceType::SingleEnded));
    EXPECT_EQ(state(ModuleKind::EIM).quadratureMode, int(eQuadratureMode::quadX2));
    EXPECT_EQ(state(ModuleKind::EIM).refAction, int(eRefAction::ContinuousReset));
    EXPECT_EQ(state(ModuleKind::LEIM).interfaceType, int(eEncoderInterfaceType::Differential));
    EXPECT_EQ(state(ModuleKind::LEIM).quadratureMode, int(eQuadratureMode::CountAB));
    EXPECT_EQ(state(ModuleKind::LEIM).refAction, int(eRefAction::Preset));
    // TxSample, TxSync and the hold-off stay with the host until a
    // collection is set up.
    auto& eim = moduleAs<KyraxModuleEIM>(network, ModuleKind::EIM);
    auto& leim = moduleAs<KyraxModuleLEIM>(network, ModuleKind::LEIM);
    EXPECT_EQ(eim.TxSample(), 25);
    EXPECT_EQ(eim.TxSync(), -3);
    EXPECT_EQ(eim.HoldOff(), 1000);
    EXPECT_EQ(leim.TxSample(), 7);
    EXPECT_EQ(leim.TxSync(), 12);
    EXPECT_EQ(leim.HoldOff(), 70000);

    // The outputs reach a digital I/O module as its preset word.
    EXPECT_EQ(state(ModuleKind::DIOM).lastPreset, 0xFBu);
    EXPECT_EQ(state(ModuleKind::DIOM).debounceMs, 25);
    auto& diom = moduleAs<KyraxModuleDIOM>(network, ModuleKind::DIOM);
    EXPECT_EQ(diom.PinConfig(0), eDiomIoPinConfig::output);
    EXPECT_EQ(diom.PinConfig(1), eDiomIoPinConfig::input);
    EXPECT_EQ(diom.PinConfig(2), eDiomIoPinConfig::output);
    EXPECT_EQ(diom.OutputPinState(0), eDiomIoPinState::high);
    EXPECT_EQ(diom.OutputPinState(2), eDiomIoPinState::low);

    EXPECT_EQ(state(ModuleKind::DIO2).lastPreset, 0x05u);
    auto& dio2 = moduleAs<KyraxModuleDIOM2>(network, ModuleKind::DIO2);
    EXPECT_EQ(dio2.DebounceTime(), eDiomInputDebounceTime::Time10ms);
    EXPECT_EQ(dio2.OutputMode(), eDIOOutputMode::PNP);
    EXPECT_EQ(dio2.OutPolarityMask(), 0x000A);
    EXPECT_EQ(dio2.InPolarityMask(), 0x03F0);

    EXPECT_EQ(state(ModuleKind::AIM).averaging, 8);
    EXPECT_EQ(state(ModuleKind::AIM).resolutionBits, 18);
    EXPECT_EQ(state(ModuleKind::AGM).averaging, 32);
    auto& agm = moduleAs<KyraxModuleAGM>(network, ModuleKind::AGM);
    EXPECT_EQ(agm.DisplayUnitsOfMeasure(), eAGM_UOM::inches);
    EXPECT_TRUE(agm.ShowPSIReading());
    EXPECT_EQ(agm.MeasurementMode(), eAGM_MeasurementMode::Absolute);
    EXPECT_EQ(agm.RotateDisplay(), eAGM_RotateDisplay::Rotate180);
    EXPECT_TRUE(agm.RotateKeyboard());
    EXPECT_TRUE(agm.OutputReadingAsPressure());

    EXPECT_EQ(state(ModuleKind::LT).averaging, 4);
    EXPECT_EQ(state(ModuleKind::LTA).averaging, 128);
    EXPECT_EQ(moduleAs<KyraxModuleLTA>(network, ModuleKind::LTA).MeasuringRate(), eMeasuringRate::rate4kHz);
    EXPECT_EQ(state(ModuleKind::LTH).resolutionBits, 16);

    // Readers ignore the root element's name, so the network keeps its own
    // name; given the saved one, the document comes out as it went in.
    network.setNetworkName("Cell 7");
    DocumentDirectory dir;
    network.Save(dir.path("again.xml"));
    EXPECT_EQ(contentsOf(dir.path("again.xml")), contentsOf(dataFile("every-kind.xml")));
}

} // namespace
