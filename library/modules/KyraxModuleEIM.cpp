// The encoder interface module's settings and network document keys; its
// dynamic master set-up is in KyraxModuleEIMMaster.cpp.
#include "KyraxModuleEIM.h"

#include "KyraxCommands.h"
#include "KyraxDynamic.h"
#include "KyraxModuleStatus.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "ModuleBuffered.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr std::int32_t NewReadingReadyBit = 0x0800;

} // namespace

KyraxModuleEIM::KyraxModuleEIM(NetworkConfiguration* owner, int moduleAddress) : KyraxModule(owner, moduleAddress)
{
    // A new module starts with the new-reading-ready bit set in its status.
    status->setStatus(NewReadingReadyBit);
}

int KyraxModuleEIM::sendModeStatus(int code, int value)
{
    const auto exchange = holdExchange();
    // The int code is cast straight to eSetModeMode, and the exchange is held for this one command
    // only; the module's raw status is returned.
    return KyraxCommands().KyraxSetMode(network, address, eSetModeMode(code), value).Status;
}

bool KyraxModuleEIM::sendMode(int code, int value) { return sendModeStatus(code, value) == 0; }

void KyraxModuleEIM::clearPreparedCollection()
{
    // With no dynamic collection on the network there is nothing to clear.
    if (network->Dynamic != nullptr)
        network->Dynamic->ClearPrepared();
}

void KyraxModuleEIM::setPresetInCounts(int counts)
{
    const auto exchange = holdExchange();
    // Only Status is checked here, not the reply's Error field.
    if (KyraxCommands().KyraxPreset(network, address, unsigned(counts)).Status != 0)
        throw std::runtime_error("Unable to set preset.");
    presetCounts = counts;
}

void KyraxModuleEIM::setEimInterfaceType(eEncoderInterfaceType value)
{
    // The throw comes before the store, so interfaceType keeps the module's last accepted value.
    if (!sendMode(int(eSetModeMode::EncoderInterfaceType), int(value)))
        throw std::runtime_error("Unable to set interface type");
    interfaceType = value;
}

void KyraxModuleEIM::setQuadratureMode(eQuadratureMode value)
{
    if (!sendMode(int(eSetModeMode::QuadratureMode), int(value)))
        throw std::runtime_error("Unable to set quadrature mode type");
    quadratureMode = value;
}

void KyraxModuleEIM::setRefAction(eRefAction value)
{
    if (!sendMode(int(eSetModeMode::ReferenceAction), int(value)))
        throw std::runtime_error("Unable to set ref action");
    refAction = value;
    // The reference action is also what a dynamic master set-up programs.
    clearPreparedCollection();
}

// Delegates to the buffered settings object, so the value lives there and not in this class.
short KyraxModuleEIM::TxSample() { return Buffered()->TxSample(); }

void KyraxModuleEIM::setTxSample(short value) { Buffered()->setTxSample(value); }

void KyraxModuleEIM::setTxSync(short value)
{
    // Nothing is sent here; the value goes to the module only when SetupDynamicMaster runs.
    txSync = value;
    clearPreparedCollection();
}

void KyraxModuleEIM::setHoldOff(int value)
{
    holdOff = value;
    clearPreparedCollection();
}

void KyraxModuleEIM::setDynamicMasterMode(eDynamicMasterMode value)
{
    masterMode = value;
    clearPreparedCollection();
}

std::string KyraxModuleEIM::SaveXML()
{
    // LoadXML looks for the upper-case forms of these element names, for example HOLDOFF for
    // Holdoff. The preset and the dynamic master mode are not written.
    KyraxModule::SaveXML();
    xmlTextWriter* writer = network->XmlWriter;
    KyraxWriteXmlElement(writer, "EIM_Interface_Type", eEncoderInterfaceType_ToString(EimInterfaceType()), false);
    KyraxWriteXmlElement(writer, "QuadratureMode", eQuadratureMode_ToString(QuadratureMode()), false);
    KyraxWriteXmlElement(writer, "TxSample", std::to_string(TxSample()), false);
    KyraxWriteXmlElement(writer, "TxSync", std::to_string(TxSync()), false);
    KyraxWriteXmlElement(writer, "Holdoff", std::to_string(HoldOff()), false);
    KyraxWriteXmlElement(writer, "RefAction", eRefAction_ToString(RefAction()), false);
    return {};
}

namespace {

// Applies one saved key when the document has it. A key the module no longer
// takes is dropped so that the others still apply.
template <typename Apply>
void applySaved(const std::map<std::string, std::string>& values, const char* key, Apply apply)
{
    // An absent key calls nothing.
    const auto saved = values.find(key);
    if (saved == values.end())
        return;
    try {
        apply(saved->second);
    } catch (const std::exception&) {
    }
}

} // namespace

void KyraxModuleEIM::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModule::LoadXML(values);
    // Keys apply in a fixed order. The first two send commands, TXSAMPLE goes to the buffered
    // settings, and TXSYNC, HOLDOFF and REFACTION each clear the prepared dynamic collection
    // again.
    applySaved(values, "EIM_INTERFACE_TYPE",
               [this](const std::string& v) { setEimInterfaceType(eEncoderInterfaceType_FromString(v)); });
    applySaved(values, "QUADRATUREMODE",
               [this](const std::string& v) { setQuadratureMode(eQuadratureMode_FromString(v)); });
    // The parsed int is narrowed to short, so a saved 70000 becomes 70000 − 65536 = 4464.
    applySaved(values, "TXSAMPLE", [this](const std::string& v) { setTxSample(short(KyraxNumberStrToInt(v))); });
    applySaved(values, "TXSYNC", [this](const std::string& v) { setTxSync(short(KyraxNumberStrToInt(v))); });
    applySaved(values, "HOLDOFF", [this](const std::string& v) { setHoldOff(KyraxNumberStrToInt(v)); });
    // REFACTION is applied last and sends a set-mode command, so a module that refuses it keeps
    // its earlier reference action while the other keys still apply.
    applySaved(values, "REFACTION", [this](const std::string& v) { setRefAction(eRefAction_FromString(v)); });
}

} // namespace KyraxLibrary
