// The reading format of one module: what the module said about itself at
// discovery (identify and get-info), what that means (read command, counts per
// unit, offset, units, kind, generation, stroke), and the conversions between
// raw counts and units of measure.
#pragma once

#include "KyraxEnumerations.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace KyraxLibrary {

// A field of the reading format that a setter changes while readings on other
// threads use it: every read and write is one atomic access, and the format
// still copies like a plain value.
class CopyableAtomicInt32 {
public:
    CopyableAtomicInt32(std::int32_t initial = 0) noexcept : value(initial) {}
    CopyableAtomicInt32(const CopyableAtomicInt32& other) noexcept : value(other) {}
    CopyableAtomicInt32& operator=(const CopyableAtomicInt32& other) noexcept { return *this = std::int32_t(other); }
    CopyableAtomicInt32& operator=(std::int32_t next) noexcept
    {
        value.store(next, std::memory_order_relaxed);
        return *this;
    }
    operator std::int32_t() const noexcept { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> value;
};

class KyraxReadType {
public:
    // Every field starts at its default below.
    KyraxReadType() = default;

    // Values stored as the module reported them.
    void SetupIdentify(const std::string& moduleId, const std::string& deviceType,
                       const std::string& version, std::int32_t identifyStroke);
    void SetupGetInfo(std::int32_t legacyModule, const std::string& typeCode,
                      std::int32_t subType, std::int32_t infoValue,
                      std::int32_t firmwareVersion, std::int32_t infoStroke,
                      const std::string& infoText);

    // Derives every other field from the stored identify and get-info values.
    // Never throws on a malformed or short information text: such a module is
    // set up from its type code alone.
    void Process();

    // Set-up from the type code alone; OldFormat() is OldFormat(true), the
    // first-generation set-up.
    void OldFormat();
    void OldFormat(bool old);
    // Set-up from the fixed columns of the information text; falls back to
    // OldFormat(false) for the numbers when the text does not carry them.
    void NewFormat();

    // One set-up per module kind of the type-code rules.
    void SetDP();
    void SetLE();
    void SetDE();
    void SetDK();
    void SetDD();
    void SetDM();
    void SetDL();
    void SetDIOM();
    void SetDIO2();
    void SetMDM();
    void SetUnknown();
    // Analogue input modules: the variant comes from the device type text.
    void SetDA();

    // Counts to units. Every conversion answers 0 for a module that cannot be
    // read (readCommand 0) or whose scale is zero.
    double Read(int counts) const;
    double Read(long counts) const;
    // A raw dynamic reading: the low 23 bits are a two's-complement value.
    double ReadDyn(int raw) const;
    // A sum of n readings.
    double ReadSum(long sum, int n) const;
    // Units to counts: +0.5 and truncation toward zero; a result beyond the
    // 32-bit range is held at the nearest limit.
    std::int32_t ConvertReadingToCounts(double units) const;

    // fullScaleCounts from the resolution factor (14, 16 or 18 bits).
    void UpdateFullScale();

    // Identify values.
    std::string moduleId;
    std::string deviceType;
    std::string version;
    std::int32_t identifyStroke = 0;
    // Get-info values; a non-zero legacyModule marks a first-generation module.
    std::int32_t legacyModule = 0;
    std::string typeCode;
    std::int32_t subType = 0;
    std::int32_t infoValue = 0;
    std::int32_t extraInfoValue = 0;
    std::int32_t firmwareVersion = 0;
    std::int32_t infoStroke = 0;
    std::string infoText;
    // Derived by Process().
    char familyLetter = ' ';
    double countsPerUnit = 1.0;
    std::string unitsText = "mm      ";
    double unitOffset = 0.0;
    std::int32_t formatCode = 0;
    // 1: first read command; 0 or 2: second read command; else not readable.
    std::int32_t readFormat = -1;
    // 0 none, 1 first read command, 2 second read command.
    std::int32_t readCommand = 0;
    // 1, 4 or 16 for 14, 16 or 18 bits; setResolution changes it.
    CopyableAtomicInt32 resolutionFactor{1};
    std::string description;
    eModuleType moduleType = eModuleType::DP;
    double stroke = 0.0;
    bool oldFormat = false;
    eGeneration generation = eGeneration::Classic;
    // Set by module kinds (the air gauge), never by Process().
    double userOffset = 0.0;
    CopyableAtomicInt32 fullScaleCounts{0};

private:
    // Counts per unit of measure including the resolution factor; 0 when the
    // module cannot be converted.
    double ScaleFactor() const;
};

} // namespace KyraxLibrary
