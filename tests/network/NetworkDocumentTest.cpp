// Saving a network to an XML document and loading it back, end to end over
// loopback TCP against the bus simulator. The expected documents in data/
// were written by hand from the document's rules for the benches below.
#include "DocumentFiles.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "KyraxModuleDIM.h"
#include "KyraxModuleDP.h"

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

namespace {

// Simulator module identities. ProbeId and InputId are the two modules named in
// data/two-modules.xml, and SecondProbeId exists only on the fresh bench.
const std::string ProbeId = "K3DP000101";
const std::string InputId = "K3DI000102";
const std::string SecondProbeId = "K3DP000103";

// Builds a simulator module from moduleSpec and then sets the fields the documents depend on. DP
// modules get 8192 counts per unit and other kinds 1. resolutionFactor and averaging are the
// values the module holds in its own memory before any load.
kyraxsim::ModuleSpec module(kyraxsim::ModuleKind kind, const std::string& identity, const std::string& deviceType,
                            int stroke, int resolutionFactor, int averaging)
{
    kyraxsim::ModuleSpec m = moduleSpec(kind, identity, 0, 160);
    m.deviceType = deviceType;
    m.version = "V1.60";
    m.stroke = stroke;
    kyraxsim::InfoFields info;
    info.units = "mm";
    info.countsPerUnit = kind == kyraxsim::ModuleKind::DP ? 8192.0 : 1.0;
    info.resolutionFactor = resolutionFactor;
    m.info = info;
    m.averaging = averaging;
    return m;
}

// The bench of data/two-modules.xml: a probe at 16 bits that keeps averaging
// 64 in its memory, and a digital input module.
kyraxsim::ControllerSpec savedBench()
{
    return ethernetController({module(kyraxsim::ModuleKind::DP, ProbeId, "940100-01", 2, 4, 64),
                               module(kyraxsim::ModuleKind::DIM, InputId, "DIM-01", 1, 1, 16)});
}

// The same modules as they come from the factory (14 bits, averaging 16), and
// a second probe: what a load restores shows against these defaults.
kyraxsim::ControllerSpec freshBench()
{
    // SecondProbeId is not in two-modules.xml, so after that document loads it must remain
    // unaddressed in the simulator.
    return ethernetController({module(kyraxsim::ModuleKind::DP, ProbeId, "940100-01", 2, 1, 16),
                               module(kyraxsim::ModuleKind::DIM, InputId, "DIM-01", 1, 1, 16),
                               module(kyraxsim::ModuleKind::DP, SecondProbeId, "940100-01", 2, 1, 16)});
}

// A document around the given content of the root element.
std::string document(const std::string& content)
{
    // Every hand-built load document uses this declaration and this root element; content goes
    // between them unchanged.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Network_x005fsim>\n" + content + "</Network_x005fsim>\n";
}

// The network block always declares type VIVED2 and module count 1. The name must already be in
// the document's escaped form: Bench_x00203 loads as "Bench 3".
std::string information(const std::string& speed, const std::string& escapedName)
{
    return "<Network_Information><Network_Type>VIVED2</Network_Type><Network_Speed>" + speed +
           "</Network_Speed><Module_Count>1</Module_Count><Network_Name>" + escapedName +
           "</Network_Name></Network_Information>\n";
}

// The element name carries the module's index (Module_0, Module_1 and so on). keys are optional
// setting elements placed after Module_Name.
std::string savedModule(const std::string& element, const std::string& identity, const std::string& name,
                        const std::string& keys = "")
{
    return "<" + element + "><Module_Identity>" + identity + "</Module_Identity><Module_Name>" + name +
           "</Module_Name>" + keys + "</" + element + ">\n";
}

// What the tests compare for each module, in network order. operator<< below lets gtest print a
// mismatching entry.
struct ModuleSeen {
    std::string identity;
    std::string name;
    bool operator==(const ModuleSeen& other) const { return identity == other.identity && name == other.name; }
};

std::ostream& operator<<(std::ostream& out, const ModuleSeen& m) { return out << m.identity << " '" << m.name << "'"; }

// Walks indexes 0 to ModuleCount()-1, so comparing these lists also checks the order in which the
// load added the modules.
std::vector<ModuleSeen> modulesOf(KyraxNetwork& network)
{
    std::vector<ModuleSeen> seen;
    for (int i = 0; i < network.ModuleCount(); ++i)
        seen.push_back({network.GetModule(unsigned(i))->ModuleID(), network.GetModule(unsigned(i))->ModuleName()});
    return seen;
}

// Returns the message of any std::exception the action throws, or "(nothing thrown)". A missing
// error then shows as a plain string mismatch instead of ending the test.
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// On the found bench, sets a network name, both module names, the DIM read mode and High speed.
// Save must then reproduce the hand-written file byte for byte and send no module payloads.
TEST(NetworkDocumentSave, WritesTheNetworkAndEachModuleByTheDocumentRules)
{
    SimulatedNetwork sim(savedBench());
    sim.findModules();
    KyraxNetwork& network = *sim.network;
    network.setNetworkName("Line_1");
    network.GetModuleByID(ProbeId)->setModuleName("Bore_1 left");
    network.GetModuleByID(InputId)->setModuleName("Foot switch");
    dynamic_cast<KyraxModuleDIM&>(*network.GetModuleByID(InputId)).setReadMode(eDimReadMode::ReadOnSwitch);
    network.setNetSpeed(eNetSpeed::High);
    // The trace is cleared only after the settings were sent, so the payload check below sees
    // nothing but what Save itself sends.
    sim.controller().clearTrace();

    DocumentDirectory dir;
    network.Save(dir.path("saved.xml"));

    EXPECT_EQ(contentsOf(dir.path("saved.xml")), contentsOf(dataFile("two-modules.xml")));
    EXPECT_TRUE(modulePayloads(sim.controller()).empty()) << "saving sends nothing";
    // Save must not keep the XML writer in Configuration once it has finished.
    EXPECT_EQ(network.Configuration()->XmlWriter, nullptr);
}

// Without findModules the network has no modules, and the saved document must still equal
// no-modules.xml.
TEST(NetworkDocumentSave, ANetworkWithoutModulesHasAnEmptyModulesElement)
{
    SimulatedNetwork sim(savedBench());
    DocumentDirectory dir;
    sim.network->Save(dir.path("empty.xml"));
    EXPECT_EQ(contentsOf(dir.path("empty.xml")), contentsOf(dataFile("no-modules.xml")));
}

// A path inside a missing directory makes Save throw "Error Writing XML document". On that failing
// path the writer pointer must still end up null.
TEST(NetworkDocumentSave, AFileThatCannotBeWrittenIsAWriteError)
{
    SimulatedNetwork sim(savedBench());
    DocumentDirectory dir;
    EXPECT_EQ(messageOf([&] { sim.network->Save(dir.path("no-such-directory/net.xml")); }),
              "Error Writing XML document");
    EXPECT_EQ(sim.network->Configuration()->XmlWriter, nullptr);
}

// The fresh bench has three found modules at factory settings. Loading two-modules.xml must keep
// only the two it names, in file order, with their names. It must also restore probe averaging 64
// and 16-bit resolution, DIM read-on-switch and High speed, while the description keeps the
// controller part.
TEST(NetworkDocumentLoad, RestoresModulesNamesSettingsAndSpeedFromASavedDocument)
{
    SimulatedNetwork sim(freshBench());
    sim.findModules();
    KyraxNetwork& network = *sim.network;

    network.Load(dataFile("two-modules.xml"));

    EXPECT_EQ(modulesOf(network), (std::vector<ModuleSeen>{{ProbeId, "Bore_1 left"}, {InputId, "Foot switch"}}));
    auto& probe = dynamic_cast<KyraxModuleDP&>(*network.GetModuleByID(ProbeId));
    EXPECT_EQ(probe.Averaging(), eAveraging::average64);
    EXPECT_EQ(probe.Resolution(), eResolution::res16Bit);
    EXPECT_EQ(dynamic_cast<KyraxModuleDIM&>(*network.GetModuleByID(InputId)).ReadMode(), eDimReadMode::ReadOnSwitch);
    EXPECT_EQ(network.NetSpeed(), eNetSpeed::High);
    EXPECT_EQ(network.Description(), "VIVED 2 (ETHSIM0001)");
    // The settings reached the modules themselves.
    EXPECT_EQ(sim.module(ProbeId).state().averaging, 64);
    EXPECT_EQ(sim.module(ProbeId).state().resolutionBits, 16);
    EXPECT_EQ(sim.module(InputId).state().readMode, int(eDimReadMode::ReadOnSwitch));
    // An address of 0 in the simulator means the load never addressed the probe the document
    // leaves out.
    EXPECT_EQ(sim.module(SecondProbeId).state().address, 0) << "a module the document does not name is left out";
}

// A document with an empty Modules element removes every found module and leaves the speed at Low.
TEST(NetworkDocumentLoad, ADocumentWithoutModulesLeavesNone)
{
    SimulatedNetwork sim(freshBench());
    sim.findModules();
    sim.network->Load(dataFile("no-modules.xml"));
    EXPECT_EQ(sim.network->ModuleCount(), 0);
    EXPECT_EQ(sim.network->NetSpeed(), eNetSpeed::Low);
}

// One row: the title (also used as the test name), the root element's content, the modules
// expected in order, and the expected description and speed.
struct LoadCase {
    std::string title;
    std::string content; // of the root element
    std::vector<ModuleSeen> modules;
    std::string description;
    eNetSpeed speed;
};

class NetworkDocumentLoadCases : public testing::TestWithParam<LoadCase> {};

// No findModules here, and the speed is raised to High first. The rows therefore show that the
// load adds modules itself, and that a document without a speed takes the network back to Low.
TEST_P(NetworkDocumentLoadCases, AddsTheModulesTheDocumentNames)
{
    SimulatedNetwork sim(freshBench());
    KyraxNetwork& network = *sim.network;
    network.setNetSpeed(eNetSpeed::High);
    DocumentDirectory dir;

    network.Load(dir.write("net.xml", document(GetParam().content)));

    EXPECT_EQ(modulesOf(network), GetParam().modules);
    EXPECT_EQ(network.Description(), GetParam().description);
    EXPECT_EQ(network.NetSpeed(), GetParam().speed);
}

// The description the simulated controller yields when the document has no Network_Name; rows with
// a name get that name as their description.
const std::string Controller = "VIVED 2 (ETHSIM0001)";

// The rows show several rules. Document order, not the index in the element name, decides the
// module order. Module_<n> is matched in any case, but Probe_4 and a bare Module are skipped. A
// repeated identity keeps its first entry, and an entry without Module_Identity is skipped. Keys
// match in any case, and a later duplicate key overrides an earlier one. Without
// Network_Information the description stays the controller's.
INSTANTIATE_TEST_SUITE_P(
    Documents, NetworkDocumentLoadCases,
    testing::Values(
        LoadCase{"DocumentOrderGivesTheAddresses",
                 information("UltraHigh", "Bench_x00203") + "<Modules>\n" +
                     savedModule("Module_0", InputId, "in") + savedModule("Module_1", ProbeId, "probe") +
                     "</Modules>\n",
                 {{InputId, "in"}, {ProbeId, "probe"}},
                 "Bench 3",
                 eNetSpeed::UltraHigh},
        LoadCase{"LowerCaseModuleElementTakenOtherNamesSkipped",
                 information("High", "x") + "<Modules>\n" + savedModule("module_3", ProbeId, "lower") +
                     savedModule("Probe_4", InputId, "skipped") + savedModule("Module", SecondProbeId, "skipped") +
                     "</Modules>\n",
                 {{ProbeId, "lower"}},
                 "x",
                 eNetSpeed::High},
        LoadCase{"DuplicateIdentityAddedOnce",
                 information("High", "x") + "<Modules>\n" + savedModule("Module_0", ProbeId, "first") +
                     savedModule("Module_1", ProbeId, "second") + "</Modules>\n",
                 {{ProbeId, "first"}},
                 "x",
                 eNetSpeed::High},
        LoadCase{"ModuleWithoutIdentitySkipped",
                 information("High", "x") + "<Modules>\n<Module_0><Module_Name>nobody</Module_Name></Module_0>\n" +
                     savedModule("Module_1", InputId, "") + "</Modules>\n",
                 {{InputId, ""}},
                 "x",
                 eNetSpeed::High},
        LoadCase{"KeysInAnyCaseAndTheLaterOfTwoWins",
                 "<network_information><NETWORK_NAME>y</NETWORK_NAME></network_information>\n<MODULES>\n"
                 "<MODULE_0><module_identity>" + ProbeId + "</module_identity><MODULE_NAME>a</MODULE_NAME>"
                 "<Module_Name>b</Module_Name></MODULE_0>\n</MODULES>\n",
                 {{ProbeId, "b"}},
                 "y",
                 eNetSpeed::Low},
        LoadCase{"NoNetworkInformationKeepsTheDescriptionAndGoesToLow",
                 "<Modules>\n" + savedModule("Module_0", ProbeId, "p") + "</Modules>\n<Other/>\n",
                 {{ProbeId, "p"}},
                 Controller,
                 eNetSpeed::Low}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.title; });

// "average3" is not a known averaging, so the probe keeps its average16 while res18Bit still
// applies and reaches the simulator as 18 bits. "Sample" is dropped the same way, leaving
// ReadContinuous. An unknown Network_Speed, by contrast, fails the whole load.
TEST(NetworkDocumentLoad, AnUnknownSettingTextIsDroppedWhileTheOtherKeysApply)
{
    SimulatedNetwork sim(freshBench());
    DocumentDirectory dir;
    const std::string keys = "<Averaging>average3</Averaging><Resolution>res18Bit</Resolution>";
    sim.network->Load(dir.write("net.xml", document("<Modules>" + savedModule("Module_0", ProbeId, "p", keys) +
                                                    savedModule("Module_1", InputId, "i", "<ReadMode>Sample</ReadMode>") +
                                                    "</Modules>")));

    auto& probe = dynamic_cast<KyraxModuleDP&>(*sim.network->GetModuleByID(ProbeId));
    EXPECT_EQ(probe.Averaging(), eAveraging::average16) << "the averaging the probe had";
    EXPECT_EQ(probe.Resolution(), eResolution::res18Bit);
    EXPECT_EQ(dynamic_cast<KyraxModuleDIM&>(*sim.network->GetModuleByID(InputId)).ReadMode(),
              eDimReadMode::ReadContinuous);
    EXPECT_EQ(sim.module(ProbeId).state().resolutionBits, 18);
}

TEST(NetworkDocumentLoad, AwkwardModuleNamesComeBackUnchanged)
{
    // Three modules, so each name mixes several difficulties; the last is not
    // UTF-8 and holds control characters, which XML cannot hold as text.
    const std::vector<std::string> names = {"probe_1 T\xC3\xAAte \xC3\xB8 ", "two  spaces a<b & c>\"d' tab\there\r\n",
                                            "_x0041 looks escaped \xE9t\xE9 \x01\x1F"};
    // Names are set on the first three found modules, saved, and then loaded into a second fresh
    // simulator. The loaded list must equal the saved one in order and in every byte of each name.
    SimulatedNetwork saved(freshBench());
    saved.findModules();
    for (std::size_t i = 0; i < names.size(); ++i)
        saved.network->GetModule(unsigned(i))->setModuleName(names[i]);
    DocumentDirectory dir;
    saved.network->Save(dir.path("names.xml"));

    SimulatedNetwork loaded(freshBench());
    loaded.network->Load(dir.path("names.xml"));

    EXPECT_EQ(modulesOf(*loaded.network), modulesOf(*saved.network));
}

// A document the load cannot take leaves the network as it was: no module
// removed, nothing sent.
TEST(NetworkDocumentLoad, AnUnreadableOrInvalidDocumentChangesNothing)
{
    // One case: the text to write as bad.xml (empty means the path points at a file never written)
    // and the exception message expected.
    struct Case {
        std::string title;
        std::string text; // empty: no file at all
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing file", "", "Error Reading XML document"},
        {"malformed", "<Network_x005fsim><Modules><Module_0></Modules>", "Error Reading XML document"},
        {"not XML", "Module_0 K3DP000101", "Error Reading XML document"},
        {"empty", " ", "Error Reading XML document"},
        {"unknown speed", document(information("Fast", "x") + "<Modules/>"), "StringToEnum Conversion Error"},
    };
    SimulatedNetwork sim(freshBench());
    sim.findModules();
    const std::vector<ModuleSeen> before = modulesOf(*sim.network);
    const std::string description = sim.network->Description();
    DocumentDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The "unknown speed" case shows that a bad Network_Speed text aborts the load with the
        // StringToEnum error, rather than being dropped like an unknown module setting.
        const std::string path = c.text.empty() ? dir.path("absent.xml") : dir.write("bad.xml", c.text);
        EXPECT_EQ(messageOf([&] { sim.network->Load(path); }), c.message);
        EXPECT_EQ(modulesOf(*sim.network), before);
        EXPECT_EQ(sim.network->Description(), description);
        // An empty trace means no bytes reached the controller during a failed load.
        EXPECT_TRUE(sim.controller().trace().empty());
    }
}

// The document names a missing DTD and an external entity pointing at secret.txt. The load must
// still succeed and add the probe.
TEST(NetworkDocumentLoad, ExternalEntitiesAndDtdsAreNotRead)
{
    DocumentDirectory dir;
    // Were it read, this text would show in the name, or its markup would
    // make the document fail to load.
    dir.write("secret.txt", "SECRET<unclosed");
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE Network_x005fsim SYSTEM \"missing.dtd\" [\n"
                             "<!ENTITY secret SYSTEM \"secret.txt\">\n]>\n"
                             "<Network_x005fsim>"
                             "<Network_Information><Network_Name>&secret;</Network_Name></Network_Information>"
                             "<Modules><Module_0><Module_Identity>" +
                             ProbeId + "</Module_Identity><Module_Name>&secret;</Module_Name></Module_0></Modules>"
                                       "</Network_x005fsim>\n";
    SimulatedNetwork sim(freshBench());

    sim.network->Load(dir.write("net.xml", text));

    // The entity reference leaves the module name empty, and the description must not contain the
    // file's text.
    EXPECT_EQ(modulesOf(*sim.network), (std::vector<ModuleSeen>{{ProbeId, ""}}));
    EXPECT_EQ(sim.network->Description().find("SECRET"), std::string::npos);
}

// InputId is marked absent, so adding it fails: the load throws with that identity in the message
// and stops there. ProbeId, added before it, stays on the network, and SecondProbeId, listed after
// it, is never added.
TEST(NetworkDocumentLoad, ASavedModuleThatDoesNotAnswerEndsTheLoadKeepingTheOnesBefore)
{
    SimulatedNetwork sim(freshBench());
    sim.module(InputId).setPresent(false);
    DocumentDirectory dir;
    const std::string path = dir.write("net.xml", document("<Modules>" + savedModule("Module_0", ProbeId, "p") +
                                                           savedModule("Module_1", InputId, "i") +
                                                           savedModule("Module_2", SecondProbeId, "s") +
                                                           "</Modules>"));

    EXPECT_EQ(messageOf([&] { sim.network->Load(path); }),
              "Module Identity " + InputId + ". Unable to add module.");
    EXPECT_EQ(modulesOf(*sim.network), (std::vector<ModuleSeen>{{ProbeId, "p"}}));
}

// After Disconnect, Load throws "Not connected to Kyrax!" when it tries to add the first module
// named in the document.
TEST(NetworkDocumentLoad, AnUnconnectedNetworkRefusesAtTheFirstModule)
{
    SimulatedNetwork sim(freshBench());
    sim.network->Disconnect();
    DocumentDirectory dir;
    const std::string path = dir.write("net.xml", document("<Modules>" + savedModule("Module_0", ProbeId, "p") +
                                                           "</Modules>"));
    EXPECT_EQ(messageOf([&] { sim.network->Load(path); }), "Not connected to Kyrax!");
}

} // namespace
