// The module kinds: what each kind announces about itself and the settings it
// takes beyond the common command set.
#include "Module.h"
#include "kinds/Encoders.h"

#include "kyraxsim/Wire.h"

#include <algorithm>

#include <cstring>

namespace kyraxsim::detail {

namespace {

Bytes le(std::int64_t value, std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    return out;
}

InfoFields fields(const char* units, double countsPerUnit, double offset, int formatCode, int readFormat,
                  int subType = 0, int variant = 0)
{
    InfoFields f;
    f.units = units;
    f.countsPerUnit = countsPerUnit;
    f.offset = offset;
    f.formatCode = formatCode;
    f.readFormat = readFormat;
    f.subType = subType;
    f.variant = variant;
    return f;
}

// Gauging probes and the kinds built on them take averaging (mode 50) and
// resolution (mode 51).
class Probe : public ModuleBehaviour {
public:
    bool isProbe() const override { return true; }
    bool buffers() const override { return true; }
    int differenceRecord() const override { return 1; }
    int setMode(Module& m, int mode, int value) override
    {
        if (mode == 50) {
            if (!m.spec().answersGetInfo) {
                return moduleError::AverageChangeNotAllowed;
            }
            if (value < 1 || value > 256 || (value & (value - 1)) != 0) {
                return moduleError::AverageNotValid;
            }
            m.mutableState().averaging = value;
            return 0;
        }
        if (mode == 51) {
            if (!m.spec().answersGetInfo) {
                return moduleError::ResolutionChangeNotAllowed;
            }
            const int factor = value == 14 ? 1 : value == 16 ? 4 : value == 18 ? 16 : 0;
            if (factor == 0) {
                return moduleError::ResolutionNotValid;
            }
            m.setResolutionFactor(factor);
            return 0;
        }
        return probeMode(m, mode, value);
    }

protected:
    virtual int probeMode(Module&, int, int) { return -1; }
};

class DigitalProbe : public Probe {
public:
    ModuleKind kind() const override { return ModuleKind::DP; }
    std::string typeCode() const override { return "DP"; }
    std::string deviceType() const override { return "DP/2/S"; }
    InfoFields info() const override { return fields("mm", 8192, 0, 3, 2); }
};

// Lasers switch their beam with mode 110. The LTH's laser head sits behind the
// module's 32-byte pipe and speaks its own small frames: 0x7E, 0xF0, command,
// parameter, value bytes, and an inverted 8-bit sum of all but the first and
// the last byte.
class Laser : public Probe {
public:
    Laser(ModuleKind kind, int subType, int variant) : kind_(kind), subType_(subType), variant_(variant) {}
    ModuleKind kind() const override { return kind_; }
    std::string typeCode() const override { return "DP"; }
    std::string deviceType() const override { return "LASER/10"; }
    InfoFields info() const override { return fields("mm", 1638.4, 0, 3, 2, subType_, variant_); }
    std::map<int, Bytes> config() const override
    {
        if (kind_ == ModuleKind::LTA) {
            return {{4, {4}}};  // measuring rate 2 kHz
        }
        return {};
    }
    std::optional<Answer> command(Module&, const Bytes& p) override
    {
        if (kind_ != ModuleKind::LTH || p.empty()) {
            return std::nullopt;
        }
        if (p[0] == '-') {
            return pipeSend(p);
        }
        if (p[0] == '.') {
            return pipeReceive();
        }
        return std::nullopt;
    }

protected:
    int probeMode(Module& m, int mode, int value) override
    {
        if (mode != 110) {
            return -1;
        }
        if (value > 1) {
            return moduleError::ArgumentNotValid;
        }
        m.mutableState().beamOn = value == 1;
        return 0;
    }

private:
    static std::uint8_t headChecksum(const Bytes& frame)
    {
        std::uint8_t sum = 0;
        for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
            sum = static_cast<std::uint8_t>(sum + frame[i]);
        }
        return static_cast<std::uint8_t>(~sum);
    }

    Answer pipeSend(const Bytes& p)
    {
        if (p.size() < 37) {
            return Answer::refusal(moduleError::ArgumentNotValid);
        }
        if (blockChecksum(p.data(), 37) != static_cast<std::uint16_t>(p[35] | (p[36] << 8))) {
            return Answer::refusal(moduleError::ConfigDataChecksum);
        }
        const std::size_t count = std::min<std::size_t>(p[2], 32);
        headAnswer_ = headFrame(Bytes(p.begin() + 3, p.begin() + 3 + static_cast<std::ptrdiff_t>(count)));
        return Answer{{'-', 0}};
    }

    Answer pipeReceive()
    {
        Answer a;
        a.data.assign(36, 0);
        a.data[0] = '.';
        a.data[1] = static_cast<std::uint8_t>(headAnswer_.size());
        std::copy(headAnswer_.begin(), headAnswer_.end(), a.data.begin() + 2);
        headAnswer_.clear();
        const std::uint16_t sum = blockChecksum(a.data.data(), a.data.size());
        a.data[34] = static_cast<std::uint8_t>(sum & 0xFF);
        a.data[35] = static_cast<std::uint8_t>(sum >> 8);
        a.checksumIndex = 34;
        a.checksumSize = 2;
        return a;
    }

    // The head's answer to one frame; nothing for a frame it cannot read.
    Bytes headFrame(const Bytes& f)
    {
        if (f.size() < 5 || f[0] != 0x7E || f[1] != 0xF0 || f.back() != headChecksum(f)) {
            return {};
        }
        Bytes answer{0x7E, 0xF0, f[2], f[3]};
        if (f[2] == 0x81) {
            switch (f[3]) {
            case 0x04:
                answer.push_back(filter_);
                break;
            case 0x0B:
                answer.push_back(static_cast<std::uint8_t>(levelCut_ & 0xFF));
                answer.push_back(static_cast<std::uint8_t>(levelCut_ >> 8));
                break;
            case 0x14:
            case 0x15: {
                const std::string text = fixedWidth(f[3] == 0x14 ? "LK-H052" : "SN0001234", 14);
                answer.insert(answer.end(), text.begin(), text.end());
                break;
            }
            case 0x16:
                answer.push_back(0x12);
                answer.push_back(0x34);
                break;
            default:
                return {};
            }
        } else if (f[2] == 0x83 && f[3] == 0x0B && f.size() >= 7) {
            levelCut_ = static_cast<std::uint16_t>(f[4] | (f[5] << 8));
        } else if (f[2] == 0x82 && f[3] == 0x04 && f.size() >= 6) {
            filter_ = f[4];
        } else {
            return {};
        }
        answer.push_back(0);
        answer.back() = headChecksum(answer);
        return answer;
    }

    ModuleKind kind_;
    int subType_;
    int variant_;
    Bytes headAnswer_;
    std::uint8_t filter_ = 3;
    std::uint16_t levelCut_ = 300;
};

class AnalogueInput : public Probe {
public:
    ModuleKind kind() const override { return ModuleKind::AIM; }
    std::string typeCode() const override { return "DA"; }
    std::string deviceType() const override { return "AIM/10V"; }
    InfoFields info() const override { return fields("V", 1638.4, 0, 3, 0); }
};

class AirGauge : public Probe {
public:
    ModuleKind kind() const override { return ModuleKind::AGM; }
    std::string typeCode() const override { return "DP"; }
    std::string deviceType() const override { return "AGM"; }
    InfoFields info() const override { return fields("mm", 10000, 0, 3, 2, 4); }
    std::map<int, Bytes> config() const override
    {
        return {
            {1, le(0, 1)},                 // apply mastering
            {4, le(10000000, 4)},          // master minimum pressure, 1.0
            {5, le(-500000, 8)},           // master minimum reading, -0.05 mm
            {6, le(30000000, 4)},          // master maximum pressure, 3.0
            {7, le(500000, 8)},            // master maximum reading, 0.05 mm
            {12, le(0, 1)},                // factory reset
            {13, le(1234, 4)},             // passcode
            {15, le(0, 1)},                // show PSI
            {16, le(0, 1)},                // display rotation
            {17, le(0, 1)},                // display unit
            {24, le(0, 1)},                // keyboard rotation
            {28, le(21500000, 4)},         // pressure sensor, 2.15
            {34, le(0, 1)},                // measurement mode
            {39, le(0, 1)},                // mastered
            {41, le(0, 1)},                // no-display flag
            {42, le(300000, 8)},           // high limit, 0.03 mm
            {43, le(-300000, 8)},          // low limit, -0.03 mm
            {45, le(10, 4)},               // end band, microns
            {46, le(0, 4)},                // output pressure instead of reading
        };
    }
    void configWritten(Module& m, int item) override
    {
        if (item == 1) {
            m.config()[39] = le(1, 1);
        } else if (item == 12) {
            m.resetConfig();
        }
    }
};

// A digital input module reads continuously, on its switch, or on a sample
// control (read mode 2), which latches one reading and raises new-reading-ready
// until it is read.
class DigitalInput : public ModuleBehaviour {
public:
    ModuleKind kind() const override { return ModuleKind::DIM; }
    std::string typeCode() const override { return "DIM"; }
    std::string deviceType() const override { return "DIM/TTL"; }
    InfoFields info() const override { return fields("mm", 16384, 0, 3, 2); }
    int setMode(Module& m, int mode, int value) override
    {
        if (mode != 90) {
            return -1;
        }
        if (value > 2) {
            return moduleError::ArgumentNotValid;
        }
        m.mutableState().readMode = value;
        m.latched.reset();
        m.latchedFresh = false;
        return 0;
    }
    void control(Module& m, int action, Clock::time_point now) override
    {
        if (action == 30 && m.mutableState().readMode == 2) {
            m.latched = m.sourceSample(now);
            m.latchedFresh = true;
        }
    }
    ReadingStep reading(Module& m, ReadingStep raw) override
    {
        if (m.mutableState().readMode != 2 || !m.latched) {
            return raw;
        }
        m.latchedFresh = false;
        return *m.latched;
    }
    bool newReadingReady(const Module& m) const override
    {
        return m.readMode() != 2 || m.latchedFresh;
    }
};

class DigitalIO : public ModuleBehaviour {
public:
    explicit DigitalIO(bool second) : second_(second) {}
    ModuleKind kind() const override { return second_ ? ModuleKind::DIO2 : ModuleKind::DIOM; }
    std::string typeCode() const override { return second_ ? "DIO2" : "DIOM"; }
    std::string deviceType() const override { return second_ ? "DIO2/10" : "DIOM/8"; }
    int firmwareVersion() const override { return second_ ? 150 : 120; }
    bool buffers() const override { return true; }
    bool buffersAsMaster() const override { return second_; }
    InfoFields info() const override { return fields("", 1, 0, 6, 1); }
    std::map<int, Bytes> config() const override
    {
        if (!second_) {
            return {};
        }
        return {{0, le(0, 2)}, {1, le(0, 2)}, {2, le(0, 2)}, {3, le(0, 2)}};
    }
    int setMode(Module& m, int mode, int value) override
    {
        if (mode != 120) {
            return -1;
        }
        if (value != 0 && value != 5 && value != 10 && value != 25 && value != 50) {
            return moduleError::ArgumentNotValid;
        }
        if (second_) {
            m.config()[0] = le(value, 2);
        }
        return 0;
    }

private:
    bool second_;
};

class WirelessConnection : public ModuleBehaviour {
public:
    ModuleKind kind() const override { return ModuleKind::WCM; }
    std::string typeCode() const override { return "WCM"; }
    std::string deviceType() const override { return "WCM/BT"; }
    InfoFields info() const override { return fields("mm", 10000, 0, 3, 9); }
};

}  // namespace

std::unique_ptr<ModuleBehaviour> makeBehaviour(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::DP:
        return std::make_unique<DigitalProbe>();
    case ModuleKind::DIM:
        return std::make_unique<DigitalInput>();
    case ModuleKind::LE:
    case ModuleKind::EIM:
    case ModuleKind::LEIM:
        return makeEncoder(kind);
    case ModuleKind::DIOM:
        return std::make_unique<DigitalIO>(false);
    case ModuleKind::DIO2:
        return std::make_unique<DigitalIO>(true);
    case ModuleKind::AGM:
        return std::make_unique<AirGauge>();
    case ModuleKind::AIM:
        return std::make_unique<AnalogueInput>();
    case ModuleKind::LT:
        return std::make_unique<Laser>(ModuleKind::LT, 1, 0);
    case ModuleKind::LTH:
        return std::make_unique<Laser>(ModuleKind::LTH, 2, 0);
    case ModuleKind::LTA:
        return std::make_unique<Laser>(ModuleKind::LTA, 5, 2);
    case ModuleKind::WCM:
        return std::make_unique<WirelessConnection>();
    }
    return std::make_unique<DigitalProbe>();
}

}  // namespace kyraxsim::detail
