// The one table per enumeration that drives both text conversions.
#include "KyraxEnumerations.h"

#include "detail/EnumText.h"

namespace KyraxLibrary {

namespace {
// Each enumeration gets one table of value and text pairs, and both of its conversion functions
// are given only that table. An enumerator added to a header therefore needs a row here, or
// neither direction knows it. In every table here the text is the enumerator's name spelled
// exactly, case included, and no text or value appears twice, so a text read back names one
// enumerator. This table has eight rows, Unknown first.
constexpr EnumText<eNetworkType> keNetworkType[] = {
    {eNetworkType::Unknown, "Unknown"},
    {eNetworkType::RS232, "RS232"},
    {eNetworkType::WIMV2, "WIMV2"},
    {eNetworkType::RS232IM_Mk2, "RS232IM_Mk2"},
    {eNetworkType::VIVED, "VIVED"},
    {eNetworkType::USBIM_Mk2, "USBIM_Mk2"},
    {eNetworkType::PIM, "PIM"},
    {eNetworkType::VIVED2, "VIVED2"},
};
} // namespace
// Both functions pass the same table, keeping the text ToString writes in step with what
// FromString reads; a value or text with no row is left to enumToText and enumFromText.
std::string eNetworkType_ToString(eNetworkType value) { return enumToText(keNetworkType, value); }
// FromString takes the text exactly as a row holds it, e.g. "WIMV2" for eNetworkType::WIMV2, the
// type KyraxNetworkWIM sets in its configuration.
eNetworkType eNetworkType_FromString(const std::string& text) { return enumFromText(keNetworkType, text); }

namespace {
// Three speeds. WIMTransport offers only Low and High, but all three have text here.
constexpr EnumText<eNetSpeed> keNetSpeed[] = {
    {eNetSpeed::Low, "Low"},
    {eNetSpeed::High, "High"},
    {eNetSpeed::UltraHigh, "UltraHigh"},
};
} // namespace
// Speed text such as "High" converts to eNetSpeed::High and back through this same three-row
// table.
std::string eNetSpeed_ToString(eNetSpeed value) { return enumToText(keNetSpeed, value); }
eNetSpeed eNetSpeed_FromString(const std::string& text) { return enumFromText(keNetSpeed, text); }

namespace {
// Sixteen rows with Unknown last, whereas eNetworkType lists Unknown first; short names like "LT",
// "LTH" and "LTA" are distinct rows.
constexpr EnumText<eModuleType> keModuleType[] = {
    {eModuleType::DP, "DP"},
    {eModuleType::AIM, "AIM"},
    {eModuleType::LE, "LE"},
    {eModuleType::EIM, "EIM"},
    {eModuleType::LEIM, "LEIM"},
    {eModuleType::DIOM, "DIOM"},
    {eModuleType::DIM, "DIM"},
    {eModuleType::LTH, "LTH"},
    {eModuleType::LT, "LT"},
    {eModuleType::MultiChannel, "MultiChannel"},
    {eModuleType::CONFOCAL, "CONFOCAL"},
    {eModuleType::WCM, "WCM"},
    {eModuleType::DIO2, "DIO2"},
    {eModuleType::AGM, "AGM"},
    {eModuleType::LTA, "LTA"},
    {eModuleType::Unknown, "Unknown"},
};
} // namespace
// Module-type text is the enumerator name, so "CONFOCAL" stays all capitals while "MultiChannel"
// is mixed case.
std::string eModuleType_ToString(eModuleType value) { return enumToText(keModuleType, value); }
eModuleType eModuleType_FromString(const std::string& text) { return enumFromText(keModuleType, text); }

namespace {
// Four generations; the names carry underscores and a letter suffix, as in "Kyrax2_A", and the
// text keeps them exactly.
constexpr EnumText<eGeneration> keGeneration[] = {
    {eGeneration::Classic, "Classic"},
    {eGeneration::Kyrax2_A, "Kyrax2_A"},
    {eGeneration::Kyrax2_B, "Kyrax2_B"},
    {eGeneration::Kyrax3, "Kyrax3"},
};
} // namespace
std::string eGeneration_ToString(eGeneration value) { return enumToText(keGeneration, value); }
// FromString for generations reads names like "Kyrax3" as the table spells them.
eGeneration eGeneration_FromString(const std::string& text) { return enumFromText(keGeneration, text); }

namespace {
// Three units with lower-case text. eAGM_UOM and eRead3_UOM have their own tables, so
// "millimeters" here and "mm" there are words for separate enumerations.
constexpr EnumText<eUOM> keUOM[] = {
    {eUOM::millimeters, "millimeters"},
    {eUOM::inches, "inches"},
    {eUOM::mils, "mils"},
};
} // namespace
// eUOM::inches converts to "inches"; the same word in the eAGM_UOM table belongs to that
// enumeration only.
std::string eUOM_ToString(eUOM value) { return enumToText(keUOM, value); }
eUOM eUOM_FromString(const std::string& text) { return enumFromText(keUOM, text); }

namespace {
// Nine rows: None and BaudDefault, then seven named rates from Baud19200 up to Baud460800, each
// written as its whole enumerator name.
constexpr EnumText<eInterfaceBaudRate> keInterfaceBaudRate[] = {
    {eInterfaceBaudRate::None, "None"},
    {eInterfaceBaudRate::BaudDefault, "BaudDefault"},
    {eInterfaceBaudRate::Baud19200, "Baud19200"},
    {eInterfaceBaudRate::Baud28800, "Baud28800"},
    {eInterfaceBaudRate::Baud38400, "Baud38400"},
    {eInterfaceBaudRate::Baud57600, "Baud57600"},
    {eInterfaceBaudRate::Baud115200, "Baud115200"},
    {eInterfaceBaudRate::Baud230400, "Baud230400"},
    {eInterfaceBaudRate::Baud460800, "Baud460800"},
};
} // namespace
// A rate's text is its full enumerator name, so a settings file holds "Baud115200", not "115200".
std::string eInterfaceBaudRate_ToString(eInterfaceBaudRate value) { return enumToText(keInterfaceBaudRate, value); }
eInterfaceBaudRate eInterfaceBaudRate_FromString(const std::string& text) { return enumFromText(keInterfaceBaudRate, text); }

namespace {
// Four rows, listed from Rate4K down to Rate1K, then Dynamic2Custom.
constexpr EnumText<eDynamicRate> keDynamicRate[] = {
    {eDynamicRate::Rate4K, "Rate4K"},
    {eDynamicRate::Rate2K, "Rate2K"},
    {eDynamicRate::Rate1K, "Rate1K"},
    {eDynamicRate::Dynamic2Custom, "Dynamic2Custom"},
};
} // namespace
std::string eDynamicRate_ToString(eDynamicRate value) { return enumToText(keDynamicRate, value); }
// Dynamic rate text is the name, so "Rate2K", not a number, is what this reads.
eDynamicRate eDynamicRate_FromString(const std::string& text) { return enumFromText(keDynamicRate, text); }

namespace {
// Five states in the order Inactive, Prepared, Reading, Processing, Complete; the table records
// only names, not which state may follow which.
constexpr EnumText<eDynamicState> keDynamicState[] = {
    {eDynamicState::Inactive, "Inactive"},
    {eDynamicState::Prepared, "Prepared"},
    {eDynamicState::Reading, "Reading"},
    {eDynamicState::Processing, "Processing"},
    {eDynamicState::Complete, "Complete"},
};
} // namespace
std::string eDynamicState_ToString(eDynamicState value) { return enumToText(keDynamicState, value); }
// State names convert one to one, e.g. eDynamicState::Processing to "Processing".
eDynamicState eDynamicState_FromString(const std::string& text) { return enumFromText(keDynamicState, text); }

namespace {
// Four modes. The linked master and slave rows are separate from eDynamicMasterMode, whose own
// table follows.
constexpr EnumText<eDynamicMode> keDynamicMode[] = {
    {eDynamicMode::Normal, "Normal"},
    {eDynamicMode::LinkedMaster, "LinkedMaster"},
    {eDynamicMode::LinkedSlave, "LinkedSlave"},
    {eDynamicMode::External, "External"},
};
} // namespace
std::string eDynamicMode_ToString(eDynamicMode value) { return enumToText(keDynamicMode, value); }
eDynamicMode eDynamicMode_FromString(const std::string& text) { return enumFromText(keDynamicMode, text); }

namespace {
// Five rows beginning with NotMaster; the two rows with an underscore keep it in their text, as in
// "Refaction_Reset".
constexpr EnumText<eDynamicMasterMode> keDynamicMasterMode[] = {
    {eDynamicMasterMode::NotMaster, "NotMaster"},
    {eDynamicMasterMode::Instant, "Instant"},
    {eDynamicMasterMode::HoldOff, "HoldOff"},
    {eDynamicMasterMode::Refaction_Reset, "Refaction_Reset"},
    {eDynamicMasterMode::Refaction_Preset, "Refaction_Preset"},
};
} // namespace
std::string eDynamicMasterMode_ToString(eDynamicMasterMode value) { return enumToText(keDynamicMasterMode, value); }
eDynamicMasterMode eDynamicMasterMode_FromString(const std::string& text) { return enumFromText(keDynamicMasterMode, text); }

namespace {
// Three rows; ModeNone, not None, is the text for the empty mode here.
constexpr EnumText<eDifferenceMode> keDifferenceMode[] = {
    {eDifferenceMode::ModeNone, "ModeNone"},
    {eDifferenceMode::Mode1, "Mode1"},
    {eDifferenceMode::Mode2, "Mode2"},
};
} // namespace
std::string eDifferenceMode_ToString(eDifferenceMode value) { return enumToText(keDifferenceMode, value); }
// eDifferenceMode::Mode1 converts to "Mode1", and "ModeNone" reads back as ModeNone.
eDifferenceMode eDifferenceMode_FromString(const std::string& text) { return enumFromText(keDifferenceMode, text); }

namespace {
// Four statuses, None first. The text "None" recurs in many other tables, which is fine because
// each conversion is given only its own table.
constexpr EnumText<eDifferenceModeStatus> keDifferenceModeStatus[] = {
    {eDifferenceModeStatus::None, "None"},
    {eDifferenceModeStatus::Started, "Started"},
    {eDifferenceModeStatus::Stopped, "Stopped"},
    {eDifferenceModeStatus::Reset, "Reset"},
};
} // namespace
std::string eDifferenceModeStatus_ToString(eDifferenceModeStatus value) { return enumToText(keDifferenceModeStatus, value); }
eDifferenceModeStatus eDifferenceModeStatus_FromString(const std::string& text) { return enumFromText(keDifferenceModeStatus, text); }

namespace {
// Three buffered modes with None first; the matching status enumeration has its own three-row
// table below.
constexpr EnumText<eBufferedMode> keBufferedMode[] = {
    {eBufferedMode::None, "None"},
    {eBufferedMode::Sync, "Sync"},
    {eBufferedMode::Sample, "Sample"},
};
} // namespace
std::string eBufferedMode_ToString(eBufferedMode value) { return enumToText(keBufferedMode, value); }
eBufferedMode eBufferedMode_FromString(const std::string& text) { return enumFromText(keBufferedMode, text); }

namespace {
// Three statuses, None, Reading and Finished; "Reading" also names an eDynamicState row, but the
// two tables are separate.
constexpr EnumText<eBufferedModeStatus> keBufferedModeStatus[] = {
    {eBufferedModeStatus::None, "None"},
    {eBufferedModeStatus::Reading, "Reading"},
    {eBufferedModeStatus::Finished, "Finished"},
};
} // namespace
std::string eBufferedModeStatus_ToString(eBufferedModeStatus value) { return enumToText(keBufferedModeStatus, value); }
eBufferedModeStatus eBufferedModeStatus_FromString(const std::string& text) { return enumFromText(keBufferedModeStatus, text); }

namespace {
// Four rows with resNone first; every text keeps the res prefix of its enumerator name, as in
// "res16Bit".
constexpr EnumText<eResolution> keResolution[] = {
    {eResolution::resNone, "resNone"},
    {eResolution::res14Bit, "res14Bit"},
    {eResolution::res16Bit, "res16Bit"},
    {eResolution::res18Bit, "res18Bit"},
};
} // namespace
std::string eResolution_ToString(eResolution value) { return enumToText(keResolution, value); }
eResolution eResolution_FromString(const std::string& text) { return enumFromText(keResolution, text); }

namespace {
// Ten rows: averageNone, then average1 through average256, doubling each step (1, 2, 4 up to 256).
constexpr EnumText<eAveraging> keAveraging[] = {
    {eAveraging::averageNone, "averageNone"},
    {eAveraging::average1, "average1"},
    {eAveraging::average2, "average2"},
    {eAveraging::average4, "average4"},
    {eAveraging::average8, "average8"},
    {eAveraging::average16, "average16"},
    {eAveraging::average32, "average32"},
    {eAveraging::average64, "average64"},
    {eAveraging::average128, "average128"},
    {eAveraging::average256, "average256"},
};
} // namespace
// eAveraging::average16 converts to "average16"; the number stays inside the name rather than
// standing alone.
std::string eAveraging_ToString(eAveraging value) { return enumToText(keAveraging, value); }
eAveraging eAveraging_FromString(const std::string& text) { return enumFromText(keAveraging, text); }

namespace {
// Three read modes, each text starting with Read, as in "ReadOnSwitch".
constexpr EnumText<eDimReadMode> keDimReadMode[] = {
    {eDimReadMode::ReadContinuous, "ReadContinuous"},
    {eDimReadMode::ReadOnSwitch, "ReadOnSwitch"},
    {eDimReadMode::ReadOnSample, "ReadOnSample"},
};
} // namespace
std::string eDimReadMode_ToString(eDimReadMode value) { return enumToText(keDimReadMode, value); }
eDimReadMode eDimReadMode_FromString(const std::string& text) { return enumFromText(keDimReadMode, text); }

namespace {
// Three rows: None, Learn and Recall; "None" here belongs to eReferenceMarkMode only.
constexpr EnumText<eReferenceMarkMode> keReferenceMarkMode[] = {
    {eReferenceMarkMode::None, "None"},
    {eReferenceMarkMode::Learn, "Learn"},
    {eReferenceMarkMode::Recall, "Recall"},
};
} // namespace
std::string eReferenceMarkMode_ToString(eReferenceMarkMode value) { return enumToText(keReferenceMarkMode, value); }
eReferenceMarkMode eReferenceMarkMode_FromString(const std::string& text) { return enumFromText(keReferenceMarkMode, text); }

namespace {
// Only two rows; any other eEncoderInterfaceType value has no text in this table.
constexpr EnumText<eEncoderInterfaceType> keEncoderInterfaceType[] = {
    {eEncoderInterfaceType::Differential, "Differential"},
    {eEncoderInterfaceType::SingleEnded, "SingleEnded"},
};
} // namespace
std::string eEncoderInterfaceType_ToString(eEncoderInterfaceType value) { return enumToText(keEncoderInterfaceType, value); }
eEncoderInterfaceType eEncoderInterfaceType_FromString(const std::string& text) { return enumFromText(keEncoderInterfaceType, text); }

namespace {
// Five rows: three quadrature multipliers, quadX1, quadX2 and quadX4, then two counting modes,
// CountAB and CountDIR. The text keeps each name's case, lower-case quad and upper-case DIR alike.
constexpr EnumText<eQuadratureMode> keQuadratureMode[] = {
    {eQuadratureMode::quadX1, "quadX1"},
    {eQuadratureMode::quadX2, "quadX2"},
    {eQuadratureMode::quadX4, "quadX4"},
    {eQuadratureMode::CountAB, "CountAB"},
    {eQuadratureMode::CountDIR, "CountDIR"},
};
} // namespace
std::string eQuadratureMode_ToString(eQuadratureMode value) { return enumToText(keQuadratureMode, value); }
eQuadratureMode eQuadratureMode_FromString(const std::string& text) { return enumFromText(keQuadratureMode, text); }

namespace {
// Five reference actions: None, two continuous ones, then single Reset and Preset. "Reset" and
// "Preset" also appear in other tables under other enumerations.
constexpr EnumText<eRefAction> keRefAction[] = {
    {eRefAction::None, "None"},
    {eRefAction::ContinuousReset, "ContinuousReset"},
    {eRefAction::ContinuousPreset, "ContinuousPreset"},
    {eRefAction::Reset, "Reset"},
    {eRefAction::Preset, "Preset"},
};
} // namespace
std::string eRefAction_ToString(eRefAction value) { return enumToText(keRefAction, value); }
eRefAction eRefAction_FromString(const std::string& text) { return enumFromText(keRefAction, text); }

namespace {
// Two rows, Normal and Reversed; "Normal" is shared as text with eDynamicMode and others, kept
// apart by table.
constexpr EnumText<eDirection> keDirection[] = {
    {eDirection::Normal, "Normal"},
    {eDirection::Reversed, "Reversed"},
};
} // namespace
std::string eDirection_ToString(eDirection value) { return enumToText(keDirection, value); }
eDirection eDirection_FromString(const std::string& text) { return enumFromText(keDirection, text); }

namespace {
// Two pin directions in lower case, "output" first and "input" second, matching the enumerator
// names exactly.
constexpr EnumText<eDiomIoPinConfig> keDiomIoPinConfig[] = {
    {eDiomIoPinConfig::output, "output"},
    {eDiomIoPinConfig::input, "input"},
};
} // namespace
std::string eDiomIoPinConfig_ToString(eDiomIoPinConfig value) { return enumToText(keDiomIoPinConfig, value); }
eDiomIoPinConfig eDiomIoPinConfig_FromString(const std::string& text) { return enumFromText(keDiomIoPinConfig, text); }

namespace {
// Two pin states in lower case, "low" and "high"; eNetSpeed's "Low" and "High" are capitalised and
// belong to that table.
constexpr EnumText<eDiomIoPinState> keDiomIoPinState[] = {
    {eDiomIoPinState::low, "low"},
    {eDiomIoPinState::high, "high"},
};
} // namespace
std::string eDiomIoPinState_ToString(eDiomIoPinState value) { return enumToText(keDiomIoPinState, value); }
eDiomIoPinState eDiomIoPinState_FromString(const std::string& text) { return enumFromText(keDiomIoPinState, text); }

namespace {
// Five debounce settings: None, then Time5ms to Time50ms; the unit stays in the text as part of
// each name.
constexpr EnumText<eDiomInputDebounceTime> keDiomInputDebounceTime[] = {
    {eDiomInputDebounceTime::None, "None"},
    {eDiomInputDebounceTime::Time5ms, "Time5ms"},
    {eDiomInputDebounceTime::Time10ms, "Time10ms"},
    {eDiomInputDebounceTime::Time25ms, "Time25ms"},
    {eDiomInputDebounceTime::Time50ms, "Time50ms"},
};
} // namespace
std::string eDiomInputDebounceTime_ToString(eDiomInputDebounceTime value) { return enumToText(keDiomInputDebounceTime, value); }
eDiomInputDebounceTime eDiomInputDebounceTime_FromString(const std::string& text) { return enumFromText(keDiomInputDebounceTime, text); }

namespace {
// Three output modes written in capitals: NPN, PNP and TTL.
constexpr EnumText<eDIOOutputMode> keDIOOutputMode[] = {
    {eDIOOutputMode::NPN, "NPN"},
    {eDIOOutputMode::PNP, "PNP"},
    {eDIOOutputMode::TTL, "TTL"},
};
} // namespace
std::string eDIOOutputMode_ToString(eDIOOutputMode value) { return enumToText(keDIOOutputMode, value); }
// Output mode names stay in capitals in both directions, e.g. "PNP".
eDIOOutputMode eDIOOutputMode_FromString(const std::string& text) { return enumFromText(keDIOOutputMode, text); }

namespace {
// Five rows: RotateNone, three fixed rotations named by degrees, and RotateAuto.
// eWHT_DisplayOrientation has its own five-row table with different names.
constexpr EnumText<eAGM_RotateDisplay> keAGM_RotateDisplay[] = {
    {eAGM_RotateDisplay::RotateNone, "RotateNone"},
    {eAGM_RotateDisplay::Rotate90, "Rotate90"},
    {eAGM_RotateDisplay::Rotate180, "Rotate180"},
    {eAGM_RotateDisplay::Rotate270, "Rotate270"},
    {eAGM_RotateDisplay::RotateAuto, "RotateAuto"},
};
} // namespace
std::string eAGM_RotateDisplay_ToString(eAGM_RotateDisplay value) { return enumToText(keAGM_RotateDisplay, value); }
eAGM_RotateDisplay eAGM_RotateDisplay_FromString(const std::string& text) { return enumFromText(keAGM_RotateDisplay, text); }

namespace {
// Two measurement modes, ZeroToScale and Absolute; "Absolute" recurs in eWCM_DevicePZAMode's
// table.
constexpr EnumText<eAGM_MeasurementMode> keAGM_MeasurementMode[] = {
    {eAGM_MeasurementMode::ZeroToScale, "ZeroToScale"},
    {eAGM_MeasurementMode::Absolute, "Absolute"},
};
} // namespace
std::string eAGM_MeasurementMode_ToString(eAGM_MeasurementMode value) { return enumToText(keAGM_MeasurementMode, value); }
eAGM_MeasurementMode eAGM_MeasurementMode_FromString(const std::string& text) { return enumFromText(keAGM_MeasurementMode, text); }

namespace {
// Three units: "mm" here where eUOM writes "millimeters", while "inches" and "mils" match eUOM's
// spelling.
constexpr EnumText<eAGM_UOM> keAGM_UOM[] = {
    {eAGM_UOM::mm, "mm"},
    {eAGM_UOM::inches, "inches"},
    {eAGM_UOM::mils, "mils"},
};
} // namespace
std::string eAGM_UOM_ToString(eAGM_UOM value) { return enumToText(keAGM_UOM, value); }
eAGM_UOM eAGM_UOM_FromString(const std::string& text) { return enumFromText(keAGM_UOM, text); }

namespace {
// Seven filter rows from Filter20kHz down to Filter0Hz1; each text is the whole enumerator name,
// unit letters included.
constexpr EnumText<eFilter> keFilter[] = {
    {eFilter::Filter20kHz, "Filter20kHz"},
    {eFilter::Filter4kHz, "Filter4kHz"},
    {eFilter::Filter1kHz, "Filter1kHz"},
    {eFilter::Filter200Hz, "Filter200Hz"},
    {eFilter::Filter25Hz, "Filter25Hz"},
    {eFilter::Filter1Hz, "Filter1Hz"},
    {eFilter::Filter0Hz1, "Filter0Hz1"},
};
} // namespace
std::string eFilter_ToString(eFilter value) { return enumToText(keFilter, value); }
eFilter eFilter_FromString(const std::string& text) { return enumFromText(keFilter, text); }

namespace {
// Eight rows: rateNone and seven rates from rate250Hz to rate10kHz, all written with the
// lower-case rate prefix.
constexpr EnumText<eMeasuringRate> keMeasuringRate[] = {
    {eMeasuringRate::rateNone, "rateNone"},
    {eMeasuringRate::rate250Hz, "rate250Hz"},
    {eMeasuringRate::rate500Hz, "rate500Hz"},
    {eMeasuringRate::rate1kHz, "rate1kHz"},
    {eMeasuringRate::rate2kHz, "rate2kHz"},
    {eMeasuringRate::rate4kHz, "rate4kHz"},
    {eMeasuringRate::rate8kHz, "rate8kHz"},
    {eMeasuringRate::rate10kHz, "rate10kHz"},
};
} // namespace
std::string eMeasuringRate_ToString(eMeasuringRate value) { return enumToText(keMeasuringRate, value); }
// eMeasuringRate::rate1kHz converts to "rate1kHz"; the number and unit stay inside the name.
eMeasuringRate eMeasuringRate_FromString(const std::string& text) { return enumFromText(keMeasuringRate, text); }

namespace {
// Five control codes: Invalid first, then a Normal and a Tagged form of each of Float and Int7DPs.
constexpr EnumText<eRead3_ControlCode> keRead3_ControlCode[] = {
    {eRead3_ControlCode::Invalid, "Invalid"},
    {eRead3_ControlCode::NormalFloat, "NormalFloat"},
    {eRead3_ControlCode::NormalInt7DPs, "NormalInt7DPs"},
    {eRead3_ControlCode::TaggedFloat, "TaggedFloat"},
    {eRead3_ControlCode::TaggedInt7DPs, "TaggedInt7DPs"},
};
} // namespace
std::string eRead3_ControlCode_ToString(eRead3_ControlCode value) { return enumToText(keRead3_ControlCode, value); }
eRead3_ControlCode eRead3_ControlCode_FromString(const std::string& text) { return enumFromText(keRead3_ControlCode, text); }

namespace {
// Three rows: Default, Inches and Mils, capitalised unlike the lower-case "inches" and "mils" of
// eUOM and eAGM_UOM.
constexpr EnumText<eRead3_UOM> keRead3_UOM[] = {
    {eRead3_UOM::Default, "Default"},
    {eRead3_UOM::Inches, "Inches"},
    {eRead3_UOM::Mils, "Mils"},
};
} // namespace
std::string eRead3_UOM_ToString(eRead3_UOM value) { return enumToText(keRead3_UOM, value); }
eRead3_UOM eRead3_UOM_FromString(const std::string& text) { return enumFromText(keRead3_UOM, text); }

namespace {
// Fourteen rows: None, the single channels Ch1 to Ch12, and ChALL. Only these values have text
// here, so a mask combining some but not all channels has no row in this table.
constexpr EnumText<eChannelMask> keChannelMask[] = {
    {eChannelMask::None, "None"},
    {eChannelMask::Ch1, "Ch1"},
    {eChannelMask::Ch2, "Ch2"},
    {eChannelMask::Ch3, "Ch3"},
    {eChannelMask::Ch4, "Ch4"},
    {eChannelMask::Ch5, "Ch5"},
    {eChannelMask::Ch6, "Ch6"},
    {eChannelMask::Ch7, "Ch7"},
    {eChannelMask::Ch8, "Ch8"},
    {eChannelMask::Ch9, "Ch9"},
    {eChannelMask::Ch10, "Ch10"},
    {eChannelMask::Ch11, "Ch11"},
    {eChannelMask::Ch12, "Ch12"},
    {eChannelMask::ChALL, "ChALL"},
};
} // namespace
// Conversion covers one row at a time: eChannelMask::Ch3 gives "Ch3", and "ChALL" reads back as
// eChannelMask::ChALL.
std::string eChannelMask_ToString(eChannelMask value) { return enumToText(keChannelMask, value); }
eChannelMask eChannelMask_FromString(const std::string& text) { return enumFromText(keChannelMask, text); }

namespace {
// Five device statuses, from Unknown through NotConnected, Connecting and Connected to Error.
constexpr EnumText<eWCM_DeviceStatus> keWCM_DeviceStatus[] = {
    {eWCM_DeviceStatus::Unknown, "Unknown"},
    {eWCM_DeviceStatus::NotConnected, "NotConnected"},
    {eWCM_DeviceStatus::Connecting, "Connecting"},
    {eWCM_DeviceStatus::Connected, "Connected"},
    {eWCM_DeviceStatus::Error, "Error"},
};
} // namespace
std::string eWCM_DeviceStatus_ToString(eWCM_DeviceStatus value) { return enumToText(keWCM_DeviceStatus, value); }
eWCM_DeviceStatus eWCM_DeviceStatus_FromString(const std::string& text) { return enumFromText(keWCM_DeviceStatus, text); }

namespace {
// Four device types with None first; two names carry an underscore suffix, "WHT_M" and "WMM_A",
// and the text keeps it.
constexpr EnumText<eWCM_DeviceType> keWCM_DeviceType[] = {
    {eWCM_DeviceType::None, "None"},
    {eWCM_DeviceType::WHT, "WHT"},
    {eWCM_DeviceType::WHT_M, "WHT_M"},
    {eWCM_DeviceType::WMM_A, "WMM_A"},
};
} // namespace
std::string eWCM_DeviceType_ToString(eWCM_DeviceType value) { return enumToText(keWCM_DeviceType, value); }
// eWCM_DeviceType::WHT_M converts to "WHT_M", underscore kept.
eWCM_DeviceType eWCM_DeviceType_FromString(const std::string& text) { return enumFromText(keWCM_DeviceType, text); }

namespace {
// Three rows; the texts "Zero" and "Preset" also appear in the eWHT tables below, each bound to
// its own enumeration.
constexpr EnumText<eWCM_DevicePZAMode> keWCM_DevicePZAMode[] = {
    {eWCM_DevicePZAMode::Absolute, "Absolute"},
    {eWCM_DevicePZAMode::Zero, "Zero"},
    {eWCM_DevicePZAMode::Preset, "Preset"},
};
} // namespace
std::string eWCM_DevicePZAMode_ToString(eWCM_DevicePZAMode value) { return enumToText(keWCM_DevicePZAMode, value); }
eWCM_DevicePZAMode eWCM_DevicePZAMode_FromString(const std::string& text) { return enumFromText(keWCM_DevicePZAMode, text); }

namespace {
// Eight output modes: four plain ones (Normal, Max, Min, Diff) and four Tagged forms, with
// TaggedLast in place of a tagged Normal.
constexpr EnumText<eWCM_DeviceOutputMode> keWCM_DeviceOutputMode[] = {
    {eWCM_DeviceOutputMode::Normal, "Normal"},
    {eWCM_DeviceOutputMode::Max, "Max"},
    {eWCM_DeviceOutputMode::Min, "Min"},
    {eWCM_DeviceOutputMode::Diff, "Diff"},
    {eWCM_DeviceOutputMode::TaggedLast, "TaggedLast"},
    {eWCM_DeviceOutputMode::TaggedMax, "TaggedMax"},
    {eWCM_DeviceOutputMode::TaggedMin, "TaggedMin"},
    {eWCM_DeviceOutputMode::TaggedDiff, "TaggedDiff"},
};
} // namespace
std::string eWCM_DeviceOutputMode_ToString(eWCM_DeviceOutputMode value) { return enumToText(keWCM_DeviceOutputMode, value); }
eWCM_DeviceOutputMode eWCM_DeviceOutputMode_FromString(const std::string& text) { return enumFromText(keWCM_DeviceOutputMode, text); }

namespace {
// Six limit states; the two warning rows come last, WarnUpper before WarnLower, the reverse of
// Lower before Upper above them.
constexpr EnumText<eWCM_DeviceLimitState> keWCM_DeviceLimitState[] = {
    {eWCM_DeviceLimitState::Ok, "Ok"},
    {eWCM_DeviceLimitState::Invalid, "Invalid"},
    {eWCM_DeviceLimitState::Lower, "Lower"},
    {eWCM_DeviceLimitState::Upper, "Upper"},
    {eWCM_DeviceLimitState::WarnUpper, "WarnUpper"},
    {eWCM_DeviceLimitState::WarnLower, "WarnLower"},
};
} // namespace
std::string eWCM_DeviceLimitState_ToString(eWCM_DeviceLimitState value) { return enumToText(keWCM_DeviceLimitState, value); }
eWCM_DeviceLimitState eWCM_DeviceLimitState_FromString(const std::string& text) { return enumFromText(keWCM_DeviceLimitState, text); }

namespace {
// Five orientations: Standard, Clockwise1 to Clockwise3, and AutoRotate.
constexpr EnumText<eWHT_DisplayOrientation> keWHT_DisplayOrientation[] = {
    {eWHT_DisplayOrientation::Standard, "Standard"},
    {eWHT_DisplayOrientation::Clockwise1, "Clockwise1"},
    {eWHT_DisplayOrientation::Clockwise2, "Clockwise2"},
    {eWHT_DisplayOrientation::Clockwise3, "Clockwise3"},
    {eWHT_DisplayOrientation::AutoRotate, "AutoRotate"},
};
} // namespace
std::string eWHT_DisplayOrientation_ToString(eWHT_DisplayOrientation value) { return enumToText(keWHT_DisplayOrientation, value); }
eWHT_DisplayOrientation eWHT_DisplayOrientation_FromString(const std::string& text) { return enumFromText(keWHT_DisplayOrientation, text); }

namespace {
// Three rows whose text keeps both underscores, as in "Bluetooth_Class_2".
constexpr EnumText<eWHT_BluetoothClass> keWHT_BluetoothClass[] = {
    {eWHT_BluetoothClass::Bluetooth_Class_1, "Bluetooth_Class_1"},
    {eWHT_BluetoothClass::Bluetooth_Class_2, "Bluetooth_Class_2"},
    {eWHT_BluetoothClass::Bluetooth_Class_3, "Bluetooth_Class_3"},
};
} // namespace
std::string eWHT_BluetoothClass_ToString(eWHT_BluetoothClass value) { return enumToText(keWHT_BluetoothClass, value); }
eWHT_BluetoothClass eWHT_BluetoothClass_FromString(const std::string& text) { return enumFromText(keWHT_BluetoothClass, text); }

namespace {
// Two layouts; "Standard" also names a row of eWHT_DisplayOrientation, in a separate table.
constexpr EnumText<eWHT_DisplayLayout> keWHT_DisplayLayout[] = {
    {eWHT_DisplayLayout::Standard, "Standard"},
    {eWHT_DisplayLayout::Large, "Large"},
};
} // namespace
std::string eWHT_DisplayLayout_ToString(eWHT_DisplayLayout value) { return enumToText(keWHT_DisplayLayout, value); }
eWHT_DisplayLayout eWHT_DisplayLayout_FromString(const std::string& text) { return enumFromText(keWHT_DisplayLayout, text); }

namespace {
// Two rows only; any other value of this enumeration has no text here.
constexpr EnumText<eWHT_DisplayLargeSource> keWHT_DisplayLargeSource[] = {
    {eWHT_DisplayLargeSource::Current, "Current"},
    {eWHT_DisplayLargeSource::Computed, "Computed"},
};
} // namespace
std::string eWHT_DisplayLargeSource_ToString(eWHT_DisplayLargeSource value) { return enumToText(keWHT_DisplayLargeSource, value); }
eWHT_DisplayLargeSource eWHT_DisplayLargeSource_FromString(const std::string& text) { return enumFromText(keWHT_DisplayLargeSource, text); }

namespace {
// Three limit statuses with None first, separate from eWCM_DeviceLimitState and its six rows.
constexpr EnumText<eWHT_LimitStatus> keWHT_LimitStatus[] = {
    {eWHT_LimitStatus::None, "None"},
    {eWHT_LimitStatus::Within, "Within"},
    {eWHT_LimitStatus::Outside, "Outside"},
};
} // namespace
std::string eWHT_LimitStatus_ToString(eWHT_LimitStatus value) { return enumToText(keWHT_LimitStatus, value); }
eWHT_LimitStatus eWHT_LimitStatus_FromString(const std::string& text) { return enumFromText(keWHT_LimitStatus, text); }

namespace {
// Eight operation modes that parallel eWCM_DeviceOutputMode's eight but are spelled differently,
// e.g. "Maximum" and "Max_Tagged" here against "Max" and "TaggedMax" there.
constexpr EnumText<eWHT_OperationMode> keWHT_OperationMode[] = {
    {eWHT_OperationMode::Normal, "Normal"},
    {eWHT_OperationMode::Maximum, "Maximum"},
    {eWHT_OperationMode::Minimum, "Minimum"},
    {eWHT_OperationMode::Difference, "Difference"},
    {eWHT_OperationMode::Normal_LastTagged, "Normal_LastTagged"},
    {eWHT_OperationMode::Max_Tagged, "Max_Tagged"},
    {eWHT_OperationMode::Min_Tagged, "Min_Tagged"},
    {eWHT_OperationMode::Diff_Tagged, "Diff_Tagged"},
};
} // namespace
std::string eWHT_OperationMode_ToString(eWHT_OperationMode value) { return enumToText(keWHT_OperationMode, value); }
// eWHT_OperationMode::Diff_Tagged converts to "Diff_Tagged", underscore and case as in the name.
eWHT_OperationMode eWHT_OperationMode_FromString(const std::string& text) { return enumFromText(keWHT_OperationMode, text); }

namespace {
// Three rows; "Normal" stands where eWCM_DevicePZAMode has "Absolute" in an otherwise matching
// list.
constexpr EnumText<eWHT_MeasurementMode> keWHT_MeasurementMode[] = {
    {eWHT_MeasurementMode::Normal, "Normal"},
    {eWHT_MeasurementMode::Zero, "Zero"},
    {eWHT_MeasurementMode::Preset, "Preset"},
};
} // namespace
std::string eWHT_MeasurementMode_ToString(eWHT_MeasurementMode value) { return enumToText(keWHT_MeasurementMode, value); }
eWHT_MeasurementMode eWHT_MeasurementMode_FromString(const std::string& text) { return enumFromText(keWHT_MeasurementMode, text); }

namespace {
// Three button functions with Tag first; eWHT_M_ButtonFunction below has its own list, beginning
// with None.
constexpr EnumText<eWHT_ButtonFunction> keWHT_ButtonFunction[] = {
    {eWHT_ButtonFunction::Tag, "Tag"},
    {eWHT_ButtonFunction::Zero, "Zero"},
    {eWHT_ButtonFunction::Preset, "Preset"},
};
} // namespace
std::string eWHT_ButtonFunction_ToString(eWHT_ButtonFunction value) { return enumToText(keWHT_ButtonFunction, value); }
eWHT_ButtonFunction eWHT_ButtonFunction_FromString(const std::string& text) { return enumFromText(keWHT_ButtonFunction, text); }

namespace {
// Five rows: NoButtonPowerOff, each single button, then EitherButton and BothButtons.
constexpr EnumText<eWHT_PowerOffButtonOptions> keWHT_PowerOffButtonOptions[] = {
    {eWHT_PowerOffButtonOptions::NoButtonPowerOff, "NoButtonPowerOff"},
    {eWHT_PowerOffButtonOptions::Button1, "Button1"},
    {eWHT_PowerOffButtonOptions::Button2, "Button2"},
    {eWHT_PowerOffButtonOptions::EitherButton, "EitherButton"},
    {eWHT_PowerOffButtonOptions::BothButtons, "BothButtons"},
};
} // namespace
std::string eWHT_PowerOffButtonOptions_ToString(eWHT_PowerOffButtonOptions value) { return enumToText(keWHT_PowerOffButtonOptions, value); }
eWHT_PowerOffButtonOptions eWHT_PowerOffButtonOptions_FromString(const std::string& text) { return enumFromText(keWHT_PowerOffButtonOptions, text); }

namespace {
// Two buzzer rates, ThreeFastOnFail and OnceSlowOnFail; this table has no None row.
constexpr EnumText<eWHT_LimitBuzzerRate> keWHT_LimitBuzzerRate[] = {
    {eWHT_LimitBuzzerRate::ThreeFastOnFail, "ThreeFastOnFail"},
    {eWHT_LimitBuzzerRate::OnceSlowOnFail, "OnceSlowOnFail"},
};
} // namespace
std::string eWHT_LimitBuzzerRate_ToString(eWHT_LimitBuzzerRate value) { return enumToText(keWHT_LimitBuzzerRate, value); }
eWHT_LimitBuzzerRate eWHT_LimitBuzzerRate_FromString(const std::string& text) { return enumFromText(keWHT_LimitBuzzerRate, text); }

namespace {
// Four rows with Both after the single colours; "None" here is again local to this enumeration.
constexpr EnumText<eWHT_LimitLED> keWHT_LimitLED[] = {
    {eWHT_LimitLED::None, "None"},
    {eWHT_LimitLED::Green, "Green"},
    {eWHT_LimitLED::Red, "Red"},
    {eWHT_LimitLED::Both, "Both"},
};
} // namespace
std::string eWHT_LimitLED_ToString(eWHT_LimitLED value) { return enumToText(keWHT_LimitLED, value); }
eWHT_LimitLED eWHT_LimitLED_FromString(const std::string& text) { return enumFromText(keWHT_LimitLED, text); }

namespace {
// Two rows, Charts first; the eWHT_M_ names are a separate set from the eWHT_ ones above.
constexpr EnumText<eWHT_M_DisplayMode> keWHT_M_DisplayMode[] = {
    {eWHT_M_DisplayMode::Charts, "Charts"},
    {eWHT_M_DisplayMode::Text, "Text"},
};
} // namespace
std::string eWHT_M_DisplayMode_ToString(eWHT_M_DisplayMode value) { return enumToText(keWHT_M_DisplayMode, value); }
eWHT_M_DisplayMode eWHT_M_DisplayMode_FromString(const std::string& text) { return enumFromText(keWHT_M_DisplayMode, text); }

namespace {
// Three rows; "Tag" also appears in eWHT_ButtonFunction, each text kept to its own table.
constexpr EnumText<eWHT_M_ButtonFunction> keWHT_M_ButtonFunction[] = {
    {eWHT_M_ButtonFunction::None, "None"},
    {eWHT_M_ButtonFunction::Tag, "Tag"},
    {eWHT_M_ButtonFunction::PowerOff, "PowerOff"},
};
} // namespace
std::string eWHT_M_ButtonFunction_ToString(eWHT_M_ButtonFunction value) { return enumToText(keWHT_M_ButtonFunction, value); }
eWHT_M_ButtonFunction eWHT_M_ButtonFunction_FromString(const std::string& text) { return enumFromText(keWHT_M_ButtonFunction, text); }

namespace {
// Five LED functions from Off to LowBatt; "Off" recurs in eWHT_M_BuzzerFunction's table.
constexpr EnumText<eWHT_M_LEDFunction> keWHT_M_LEDFunction[] = {
    {eWHT_M_LEDFunction::Off, "Off"},
    {eWHT_M_LEDFunction::Streaming, "Streaming"},
    {eWHT_M_LEDFunction::RangeErr, "RangeErr"},
    {eWHT_M_LEDFunction::AllOk, "AllOk"},
    {eWHT_M_LEDFunction::LowBatt, "LowBatt"},
};
} // namespace
std::string eWHT_M_LEDFunction_ToString(eWHT_M_LEDFunction value) { return enumToText(keWHT_M_LEDFunction, value); }
eWHT_M_LEDFunction eWHT_M_LEDFunction_FromString(const std::string& text) { return enumFromText(keWHT_M_LEDFunction, text); }

namespace {
// Two rows, Off and TagTaken.
constexpr EnumText<eWHT_M_BuzzerFunction> keWHT_M_BuzzerFunction[] = {
    {eWHT_M_BuzzerFunction::Off, "Off"},
    {eWHT_M_BuzzerFunction::TagTaken, "TagTaken"},
};
} // namespace
// A new enumeration follows the same pattern as this last pair: a table in an anonymous namespace,
// then the two functions over it.
std::string eWHT_M_BuzzerFunction_ToString(eWHT_M_BuzzerFunction value) { return enumToText(keWHT_M_BuzzerFunction, value); }
eWHT_M_BuzzerFunction eWHT_M_BuzzerFunction_FromString(const std::string& text) { return enumFromText(keWHT_M_BuzzerFunction, text); }

} // namespace KyraxLibrary
