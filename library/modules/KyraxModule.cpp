/*
 * Implements the base module. The constructor builds the status, buffered and difference
 * companions around this module. The format getters dereference readType, which setReadType must
 * have filled, and the capability getters return the flags the network stored. The dynamic-master
 * operations and LoadXML are defaults for kinds that do not override them. SaveXML writes the
 * shared elements through the network's open writer.
 */
#include "KyraxModule.h"

#include "KyraxModuleStatus.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"
#include "ModuleBuffered.h"
#include "ModuleDifference.h"

#include <algorithm>
#include <cstdio>

namespace KyraxLibrary {

KyraxModule::KyraxModule(NetworkConfiguration* owner, int moduleAddress) : address(moduleAddress), network(owner)
{
    status = std::make_unique<KyraxModuleStatus>(this);
    buffered = std::make_unique<ModuleBuffered>(this);
    difference = std::make_unique<ModuleDifference>(this);
}

KyraxModule::~KyraxModule()
{
    // The companions are released in this explicit order (status, buffered, difference) and the
    // reading format last, not in reverse declaration order.
    status.reset();
    buffered.reset();
    difference.reset();
    readType.reset();
}

void KyraxModule::setReadType(std::unique_ptr<KyraxReadType> type)
{
    readType = std::move(type);
    // Set before the module is handed out; from then on the full scale is
    // rewritten only when the resolution changes.
    if (readType)
        readType->UpdateFullScale();
}

// Returns the stored list by value, so a caller can keep or change the vector without touching the
// module.
std::vector<eNetSpeed> KyraxModule::AvailableSpeeds() { return capabilities.speeds; }
bool KyraxModule::BufferedCapable() { return capabilities.bufferedCapable; }
bool KyraxModule::BufferedMasterCapable() { return capabilities.bufferedMasterCapable; }
double KyraxModule::CPUOM() { return readType->countsPerUnit; }
std::string KyraxModule::DeviceType() { return StringTrim(readType->deviceType); }
// Capability is judged by the difference companion's mode: any mode other than ModeNone counts as
// capable.
bool KyraxModule::DifferenceModeCapable() { return difference->DifferenceMode() != eDifferenceMode::ModeNone; }
bool KyraxModule::DynamicCapable() { return capabilities.dynamicCapable; }
bool KyraxModule::Dynamic2Capable() { return capabilities.dynamic2Capable; }
bool KyraxModule::DynamicMasterCapable() { return capabilities.dynamicMasterCapable; }
bool KyraxModule::HotSwapCapable() { return capabilities.hotSwapCapable; }
std::string KyraxModule::ModuleID() { return readType->moduleId; }
std::string KyraxModule::ModuleName() { return moduleName; }
KyraxModuleStatus* KyraxModule::ModuleStatus() { return status.get(); }
eModuleType KyraxModule::ModuleType() { return readType->moduleType; }
void KyraxModule::setModuleName(std::string name) { moduleName = std::move(name); }
double KyraxModule::Offset() { return readType->unitOffset; }
eGeneration KyraxModule::KyraxGeneration() { return readType->generation; }
bool KyraxModule::ReadburstCapable() { return capabilities.readburstCapable; }
int KyraxModule::RemapIndex() { return remapIndex; }
void KyraxModule::setRemapIndex(int index) { remapIndex = index; }

bool KyraxModule::SpeedAvailable(eNetSpeed speed)
{
    // Goes through the virtual AvailableSpeeds, so a kind that overrides the list is judged by its
    // own speeds.
    const std::vector<eNetSpeed> speeds = AvailableSpeeds();
    return std::find(speeds.begin(), speeds.end(), speed) != speeds.end();
}

double KyraxModule::Stroke() { return readType->stroke; }
std::string KyraxModule::Version() { return StringTrim(readType->version); }
std::string KyraxModule::UnitsOfMeasure() { return StringTrim(readType->unitsText); }
ModuleDifference* KyraxModule::Difference() { return difference.get(); }
ModuleBuffered* KyraxModule::Buffered() { return buffered.get(); }

// The base's dynamic-master answers are for a module that cannot pace a collection. Both return
// non-empty text, which by the empty-means-success rule reads as failure. ClearDynamicMaster has
// nothing to clear.
std::string KyraxModule::SetupDynamicMaster(int, int, eDynamicRate)
{
    return "Unexpected error: Attempt to setup a dynamic master on a module that is not dynamic master capable.\n";
}

std::string KyraxModule::ValidateDynamicMaster() { return "This module is not dynamic capable.\n"; }

void KyraxModule::ClearDynamicMaster() {}

void KyraxModule::LoadXML(std::map<std::string, std::string>) {}

// The keys every module writes into a network document, unescaped; the kinds
// append theirs after these.
std::string KyraxModule::SaveXML()
{
    xmlTextWriter* writer = network->XmlWriter;
    char stroke[64];
    // Example: a stroke of 2.5 prints as "2.500000", with six decimals; where the decimal point is
    // a comma it prints "2,500000" and the loop turns it back.
    std::snprintf(stroke, sizeof stroke, "%f", Stroke());
    // "%f" follows the C locale's decimal point; documents always use '.'.
    for (char* c = stroke; *c != '\0'; ++c) {
        if (*c == ',')
            *c = '.';
    }
    // Module_Identity and Module_Base_ID both carry the same ModuleID value.
    KyraxWriteXmlElement(writer, "Module_Identity", ModuleID(), false);
    KyraxWriteXmlElement(writer, "Module_Base_ID", ModuleID(), false);
    KyraxWriteXmlElement(writer, "Module_Name", ModuleName(), false);
    KyraxWriteXmlElement(writer, "Module_Type", eModuleType_ToString(ModuleType()), false);
    KyraxWriteXmlElement(writer, "Stroke", stroke, false);
    KyraxWriteXmlElement(writer, "Device_Type", StringTrim(DeviceType()), false);
    KyraxWriteXmlElement(writer, "Units_Of_Measurement", StringTrim(UnitsOfMeasure()), false);
    // The elements go straight to the writer; the returned text is always empty.
    return {};
}

} // namespace KyraxLibrary
