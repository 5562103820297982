/*
 * Drives the air gauge module through its numbered configuration items. Each property reads or
 * writes one item with a single KyraxConfig command under the network's exchange, and throws
 * std::runtime_error with its own text when the command fails. Pressures, master readings and
 * limits travel as integers scaled by 10^7; setters check that the scaled value fits the item's
 * width before sending anything. Limits also go through the display unit, read from the gauge on
 * each call. Mastering and factory reset write a trigger item, wait, and reload the reading
 * format; SaveXML and LoadXML add the display and output settings to the base module's elements.
 */
#include "KyraxModuleAGM.h"

#include "KyraxCommands.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"
#include "detail/DiscoveryRecords.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

// Configuration items of the air gauge.
constexpr int ItemApplyMastering = 1;
constexpr int ItemMasterMinPressure = 4;
constexpr int ItemMasterMinReading = 5;
constexpr int ItemMasterMaxPressure = 6;
constexpr int ItemMasterMaxReading = 7;
constexpr int ItemResetFactory = 12;
constexpr int ItemPasscode = 13;
constexpr int ItemShowPSI = 15;
constexpr int ItemRotateDisplay = 16;
constexpr int ItemDisplayUnit = 17;
constexpr int ItemRotateKeyboard = 24;
constexpr int ItemPressure = 28;
constexpr int ItemMeasurementMode = 34;
constexpr int ItemMastered = 39;
constexpr int ItemNoDisplay = 41;
constexpr int ItemLimitHigh = 42;
constexpr int ItemLimitLow = 43;
constexpr int ItemEndBand = 45;
constexpr int ItemOutputPressure = 46;

// Pressures, readings and limits travel as integers with seven implied
// decimal places.
constexpr double Scale = 10000000.0;
// Limits are kept in millimetres: inches multiply by 25.4, and mils also divide by 1000 (1000 mils
// to the inch).
constexpr double MillimetresPerInch = 25.4;
constexpr double MilsPerInch = 1000.0;
// Passcodes run from 0 to 99999999.
constexpr unsigned int LargestPasscode = 99999999;
// The end band reported when the gauge cannot give its own.
constexpr int EndBandWhenUnknown = 10;
// The gauge needs this long after mastering or a reset before it answers
// identify with its new state.
constexpr std::chrono::milliseconds SettleBeforeUpdate{500};

// A value the module's item cannot hold fails the setter before anything is
// written.
template <typename Integer>
Integer checkedTruncate(double value, const char* failure)
{
    // Truncates toward zero: 12.9 gives 12 and -12.9 gives -12. NaN and infinities fail through
    // isfinite. The accepted range is [min, -min), for example [-2^31, 2^31) for int32.
    const double whole = std::trunc(value);
    if (!std::isfinite(whole) || whole < double(std::numeric_limits<Integer>::min()) ||
        whole >= -double(std::numeric_limits<Integer>::min()))
        throw std::runtime_error(failure);
    return Integer(whole);
}

const char* trueFalse(bool value) { return value ? "True" : "False"; }
bool isTrue(const std::string& text) { return StringToUpper(text) == "TRUE"; }

} // namespace

KyraxModuleAGM::KyraxModuleAGM(NetworkConfiguration* owner, int moduleAddress) : KyraxModuleDP(owner, moduleAddress)
{
}

// ---- Typed item access ------------------------------------------------------------

unsigned char KyraxModuleAGM::readByte(int item, const char* failure)
{
    // Each typed accessor holds the exchange for its one command only, so the module's address is
    // read under the same hold the command goes out in.
    const auto exchange = holdExchange();
    unsigned char value = 0;
    if (KyraxCommands().KyraxConfigRead_Byte(network, address, item, value) != 0)
        throw std::runtime_error(failure);
    return value;
}

void KyraxModuleAGM::writeByte(int item, unsigned char value, const char* failure)
{
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigWrite_Byte(network, address, item, value) != 0)
        throw std::runtime_error(failure);
}

std::int32_t KyraxModuleAGM::readInt(int item, const char* failure)
{
    const auto exchange = holdExchange();
    int value = 0;
    if (KyraxCommands().KyraxConfigRead_Int(network, address, item, value) != 0)
        throw std::runtime_error(failure);
    return value;
}

void KyraxModuleAGM::writeInt(int item, std::int32_t value, const char* failure)
{
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigWrite_Int(network, address, item, value) != 0)
        throw std::runtime_error(failure);
}

std::int64_t KyraxModuleAGM::readInt64(int item, const char* failure)
{
    const auto exchange = holdExchange();
    // The command fills a long, which is returned as std::int64_t.
    long value = 0;
    if (KyraxCommands().KyraxConfigRead_Int64(network, address, item, value) != 0)
        throw std::runtime_error(failure);
    return value;
}

void KyraxModuleAGM::writeInt64(int item, std::int64_t value, const char* failure)
{
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigWrite_Int64(network, address, item, long(value)) != 0)
        throw std::runtime_error(failure);
}

double KyraxModuleAGM::readScaled(int item, ItemWidth width, const char* failure)
{
    // Example: a 4-byte item storing 15000000 reads as 1.5; an 8-byte item goes through readInt64
    // instead.
    const double stored = width == ItemWidth::Bytes4 ? double(readInt(item, failure)) : double(readInt64(item, failure));
    return stored / Scale;
}

void KyraxModuleAGM::writeScaled(int item, ItemWidth width, double value, const char* failure)
{
    // Example: 1.5 is sent as 15000000. A 4-byte item holds only about -214.75 to 214.75 after
    // scaling; beyond that, failure is thrown before any write.
    if (width == ItemWidth::Bytes4)
        writeInt(item, checkedTruncate<std::int32_t>(value * Scale, failure), failure);
    else
        writeInt64(item, checkedTruncate<std::int64_t>(value * Scale, failure), failure);
}

// ---- Display and keyboard -----------------------------------------------------------

eAGM_UOM KyraxModuleAGM::DisplayUnitsOfMeasure()
{
    return eAGM_UOM(readByte(ItemDisplayUnit, "Unable to get AGM Units of Measure setting."));
}

void KyraxModuleAGM::setDisplayUnitsOfMeasure(eAGM_UOM unit)
{
    writeByte(ItemDisplayUnit, (unsigned char)unit, "Unable to set AGM Units of Measure setting.");
}

eAGM_RotateDisplay KyraxModuleAGM::RotateDisplay()
{
    return eAGM_RotateDisplay(
        readByte(ItemRotateDisplay, "Unable to get the air gauge module display rotation setting."));
}

void KyraxModuleAGM::setRotateDisplay(eAGM_RotateDisplay rotation)
{
    // The gauge's own wording for this failure names the units setting.
    writeByte(ItemRotateDisplay, (unsigned char)rotation, "Unable to set AGM Units of Measure setting.");
}

bool KyraxModuleAGM::RotateKeyboard()
{
    // Any non-zero byte reads as true; the setter writes only 1 or 0.
    return readByte(ItemRotateKeyboard, "Unable to get AGM Keyboard Rotation Setting.") != 0;
}

void KyraxModuleAGM::setRotateKeyboard(bool rotate)
{
    writeByte(ItemRotateKeyboard, rotate ? 1 : 0, "Unable to set AGM Keyboard Rotation Setting.");
}

eAGM_MeasurementMode KyraxModuleAGM::MeasurementMode()
{
    return eAGM_MeasurementMode(readByte(ItemMeasurementMode, "Unable to get AGM Measurement Mode setting."));
}

void KyraxModuleAGM::setMeasurementMode(eAGM_MeasurementMode mode)
{
    writeByte(ItemMeasurementMode, (unsigned char)mode, "Unable to set AGM Measurement Mode setting.");
}

bool KyraxModuleAGM::ShowPSIReading()
{
    return readByte(ItemShowPSI, "Unable to get AGM Display - Show PSI mode.") != 0;
}

void KyraxModuleAGM::setShowPSIReading(bool show)
{
    writeByte(ItemShowPSI, show ? 1 : 0, "Unable to set AGM Display - Show PSI mode.");
}

bool KyraxModuleAGM::OutputReadingAsPressure()
{
    // Unlike the other switches, this one is a 4-byte item.
    return readInt(ItemOutputPressure, "Unable to get AGM OutputPressureInsteadOfReading Setting.") != 0;
}

void KyraxModuleAGM::setOutputReadingAsPressure(bool pressure)
{
    writeInt(ItemOutputPressure, pressure ? 1 : 0, "Unable to set AGM OutputPressureInsteadOfReading Setting.");
}

unsigned int KyraxModuleAGM::Passcode()
{
    // Read directly as an unsigned item, not through readInt, so the full unsigned range comes
    // back.
    const auto exchange = holdExchange();
    unsigned int value = 0;
    if (KyraxCommands().KyraxConfigRead_UInt(network, address, ItemPasscode, value) != 0)
        throw std::runtime_error("Unable to get passcode.");
    return value;
}

void KyraxModuleAGM::setPasscode(int passcode)
{
    // Taken as unsigned, a negative passcode is far above the largest one.
    if ((unsigned int)passcode > LargestPasscode)
        throw std::runtime_error("Invalid passcode.");
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigWrite_UInt(network, address, ItemPasscode, (unsigned int)passcode) != 0)
        throw std::runtime_error("Unable to set passcode.");
}

// ---- Limits -----------------------------------------------------------------------

// The module keeps the limits in millimetres x 10^7 whatever it displays; the
// caller gives and gets them in the display unit. Each conversion step
// truncates, as the gauge's own firmware does, so that a limit the gauge
// shows and one set here agree digit for digit.
void KyraxModuleAGM::writeLimit(int item, double limit, const char* failure)
{
    // The unit is read from the gauge first, as a command of its own, so setting a limit takes two
    // exchanges.
    const eAGM_UOM unit = DisplayUnitsOfMeasure();
    std::int64_t stored = checkedTruncate<std::int64_t>(limit * Scale, failure);
    if (unit == eAGM_UOM::inches)
        stored = checkedTruncate<std::int64_t>(double(stored) * MillimetresPerInch, failure);
    else if (unit == eAGM_UOM::mils)
        stored = checkedTruncate<std::int64_t>(
            std::trunc(double(stored) * MillimetresPerInch) / MilsPerInch, failure);
    writeInt64(item, stored, failure);
}

namespace {

double limitInDisplayUnit(std::int64_t stored, eAGM_UOM unit)
{
    // Undoes writeLimit. Inches divide by 25.4 and truncate; mils then also multiply by 1000;
    // millimetres or any other unit go straight to the 10^7 scale. Example: a stored 254000000
    // reads as 1.0 inch, 1000.0 mils or 25.4 mm.
    double value = double(stored);
    if (unit == eAGM_UOM::inches)
        value = std::trunc(value / MillimetresPerInch);
    else if (unit == eAGM_UOM::mils)
        value = std::trunc(value / MillimetresPerInch) * MilsPerInch;
    return value / Scale;
}

} // namespace

double KyraxModuleAGM::LimitHigh()
{
    // The unit is read first, so the stored value is converted to the unit the gauge currently
    // displays.
    const eAGM_UOM unit = DisplayUnitsOfMeasure();
    return limitInDisplayUnit(readInt64(ItemLimitHigh, "Unable to get AGM High Limit."), unit);
}

void KyraxModuleAGM::setLimitHigh(double limit) { writeLimit(ItemLimitHigh, limit, "Unable to set AGM High Limit."); }

double KyraxModuleAGM::LimitLow()
{
    const eAGM_UOM unit = DisplayUnitsOfMeasure();
    return limitInDisplayUnit(readInt64(ItemLimitLow, "Unable to get AGM Low Limit."), unit);
}

void KyraxModuleAGM::setLimitLow(double limit) { writeLimit(ItemLimitLow, limit, "Unable to set AGM Low Limit."); }

// ---- Mastering points and pressure --------------------------------------------------

double KyraxModuleAGM::MasterMinPressure()
{
    // Pressures are 4-byte items and master readings 8-byte items, so a pressure setter rejects
    // values the 4-byte scale cannot hold.
    return readScaled(ItemMasterMinPressure, ItemWidth::Bytes4, "Unable to get master minimum pressure.");
}

void KyraxModuleAGM::setMasterMinPressure(double pressure)
{
    writeScaled(ItemMasterMinPressure, ItemWidth::Bytes4, pressure, "Unable to set master minimum pressure.");
}

double KyraxModuleAGM::MasterMinReadingInUOM()
{
    return readScaled(ItemMasterMinReading, ItemWidth::Bytes8, "Unable to get master minimum.");
}

void KyraxModuleAGM::setMasterMinReadingInUOM(double reading)
{
    writeScaled(ItemMasterMinReading, ItemWidth::Bytes8, reading, "Unable to set master minimum.");
}

double KyraxModuleAGM::MasterMaxPressure()
{
    return readScaled(ItemMasterMaxPressure, ItemWidth::Bytes4, "Unable to get master maximum pressure.");
}

void KyraxModuleAGM::setMasterMaxPressure(double pressure)
{
    writeScaled(ItemMasterMaxPressure, ItemWidth::Bytes4, pressure, "Unable to set master maximum pressure.");
}

double KyraxModuleAGM::MasterMaxReadingInUOM()
{
    return readScaled(ItemMasterMaxReading, ItemWidth::Bytes8, "Unable to get master maximum.");
}

void KyraxModuleAGM::setMasterMaxReadingInUOM(double reading)
{
    writeScaled(ItemMasterMaxReading, ItemWidth::Bytes8, reading, "Unable to set master maximum.");
}

double KyraxModuleAGM::PressureReading()
{
    return readScaled(ItemPressure, ItemWidth::Bytes4, "Unable to get pressure sensor reading.");
}

bool KyraxModuleAGM::IsMastered()
{
    // The gauge's own wording for this failure names the units setting.
    return readByte(ItemMastered, "Unable to get AGM Units of Measure setting.") != 0;
}

bool KyraxModuleAGM::HasDisplay()
{
    // Only a successful read of exactly 1 reports no display. A failed command, or a
    // std::runtime_error from the hold or the command, counts as a display present.
    try {
        const auto exchange = holdExchange();
        unsigned char noDisplay = 0;
        if (KyraxCommands().KyraxConfigRead_Byte(network, address, ItemNoDisplay, noDisplay) != 0)
            return true;
        return noDisplay != 1;
    } catch (const std::runtime_error&) {
        return true;
    }
}

int KyraxModuleAGM::EndBandSizeMicrons()
{
    // Any failure, whether a non-zero status or a std::runtime_error, yields EndBandWhenUnknown
    // (10) instead of throwing.
    try {
        const auto exchange = holdExchange();
        int microns = 0;
        if (KyraxCommands().KyraxConfigRead_Int(network, address, ItemEndBand, microns) != 0)
            return EndBandWhenUnknown;
        return microns;
    } catch (const std::runtime_error&) {
        return EndBandWhenUnknown;
    }
}

// ---- Mastering, factory reset and identity ------------------------------------------

void KyraxModuleAGM::trigger(int item, const char* failure)
{
    // Writing 1 starts the action. UpdateInfo then waits and reloads the reading format, so the
    // call either returns with readType matching the gauge's new state or throws.
    writeByte(item, 1, failure);
    UpdateInfo();
}

void KyraxModuleAGM::ApplyMastering() { trigger(ItemApplyMastering, "Unable to apply mastering."); }

void KyraxModuleAGM::ResetFactorySettings()
{
    trigger(ItemResetFactory, "Unable to send reset to factory settings command.");
}

void KyraxModuleAGM::UpdateInfo()
{
    // The wait comes before the exchange is taken, so the network's other commands are not held up
    // during it.
    std::this_thread::sleep_for(SettleBeforeUpdate);
    // The reading format changes in one hold of the exchange, so no reading
    // converts its counts with half of it.
    const auto exchange = holdExchange();
    KyraxCommands commands;
    const KyraxModuleIdentity identity = commands.KyraxIdentify(network, address);
    // If either command fails, this throws before SetupReadType and the previous reading format
    // stays in place.
    if (identity.Status != 0)
        throw std::runtime_error("Unable To Update Info.");
    const KyraxModuleInfo info = commands.KyraxGetInfo(network, address);
    if (info.Status != 0)
        throw std::runtime_error("Unable To Update Info.");
    detail::SetupReadType(*readType, identity, info, 0);
}

// ---- Network document ---------------------------------------------------------------

std::string KyraxModuleAGM::SaveXML()
{
    // The base elements are written first. Each setting below is read live from the gauge, and an
    // unreadable one throws out of SaveXML after the earlier elements are already written.
    KyraxModuleDP::SaveXML();
    xmlTextWriter* writer = network->XmlWriter;
    KyraxWriteXmlElement(writer, "DisplayUnitsOfMeasure", eAGM_UOM_ToString(DisplayUnitsOfMeasure()), false);
    // trueFalse writes "True" or "False", which isTrue reads back in any letter case.
    KyraxWriteXmlElement(writer, "DisplayShowPSI", trueFalse(ShowPSIReading()), false);
    KyraxWriteXmlElement(writer, "MeasurementMode", eAGM_MeasurementMode_ToString(MeasurementMode()), false);
    KyraxWriteXmlElement(writer, "RotateDisplay", eAGM_RotateDisplay_ToString(RotateDisplay()), false);
    KyraxWriteXmlElement(writer, "RotateKeyboard", trueFalse(RotateKeyboard()), false);
    KyraxWriteXmlElement(writer, "OutputPSI", trueFalse(OutputReadingAsPressure()), false);
    return {};
}

void KyraxModuleAGM::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModuleDP::LoadXML(values);
    // Each key on its own: a text this version does not know, or a setting
    // the gauge refuses, leaves the others to apply.
    const auto apply = [&values](const char* key, const auto& set) {
        const auto found = values.find(key);
        if (found == values.end())
            return;
        try {
            set(found->second);
        } catch (...) {
        }
    };
    // Keys arrive upper-cased. Any exception, from parsing the text or from writing the setting,
    // is dropped by apply and loading moves on to the next key.
    apply("DISPLAYUNITSOFMEASURE",
          [this](const std::string& v) { setDisplayUnitsOfMeasure(eAGM_UOM_FromString(v)); });
    // isTrue compares the upper-cased text with TRUE, so "true" and "True" switch the setting on;
    // anything else, even "1", switches it off.
    apply("DISPLAYSHOWPSI", [this](const std::string& v) { setShowPSIReading(isTrue(v)); });
    apply("MEASUREMENTMODE",
          [this](const std::string& v) { setMeasurementMode(eAGM_MeasurementMode_FromString(v)); });
    apply("ROTATEDISPLAY", [this](const std::string& v) { setRotateDisplay(eAGM_RotateDisplay_FromString(v)); });
    apply("ROTATEKEYBOARD", [this](const std::string& v) { setRotateKeyboard(isTrue(v)); });
    apply("OUTPUTPSI", [this](const std::string& v) { setOutputReadingAsPressure(isTrue(v)); });
}

} // namespace KyraxLibrary
