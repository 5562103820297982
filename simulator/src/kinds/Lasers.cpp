// Lasers switch their beam with mode 110. The LTA keeps its measuring rate in
// configuration item 4 and takes only the rates its variant (digit B of the
// information text) offers. The LTH's laser head sits behind the module's
// 32-byte pipe and speaks its own small frames: 0x7E, 0xF0, command,
// parameter, value bytes, and an inverted 8-bit sum of all but the first and
// the last byte. The head answers a frame it cannot read with nothing.
#include "Lasers.h"

#include "Probe.h"

#include "kyraxsim/Wire.h"

#include <algorithm>

namespace kyraxsim::detail {

namespace {

constexpr int MeasuringRateItem = 4;
constexpr std::size_t PipeBytes = 32;

// The rates (eMeasuringRate numbers) of each variant.
std::vector<int> ratesOfVariant(int variant)
{
    switch (variant) {
    case 1:
        return {1, 2, 3};
    case 2:
        return {4, 5};
    case 3:
        return {6, 7};
    case 4:
        return {4};
    default:
        return {};
    }
}

std::uint8_t headChecksum(const Bytes& frame)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    return static_cast<std::uint8_t>(~sum);
}

class Laser : public Probe {
public:
    Laser(ModuleKind kind, int subType, int variant) : kind_(kind), subType_(subType), variant_(variant) {}
    ModuleKind kind() const override { return kind_; }
    std::string typeCode() const override { return "DP"; }
    std::string deviceType() const override { return "LASER/10"; }
    InfoFields info() const override
    {
        InfoFields f;
        f.units = "mm";
        f.countsPerUnit = 1638.4;
        f.formatCode = 3;
        f.readFormat = 2;
        f.subType = subType_;
        f.variant = variant_;
        return f;
    }
    std::map<int, Bytes> config() const override
    {
        if (kind_ == ModuleKind::LTA) {
            return {{MeasuringRateItem, {4}}};  // 2 kHz
        }
        return {};
    }
    std::optional<Answer> command(Module& m, const Bytes& p) override
    {
        if (p.empty()) {
            return std::nullopt;
        }
        if (kind_ == ModuleKind::LTA && p[0] == 'b') {
            return rateWrite(m, p);
        }
        if (kind_ != ModuleKind::LTH) {
            return std::nullopt;
        }
        if (p[0] == '-') {
            return pipeSend(p);
        }
        if (p[0] == '.') {
            return pipeReceive(m);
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
    // A measuring rate the variant does not offer is refused; every other
    // write is the common set's.
    std::optional<Answer> rateWrite(Module& m, const Bytes& p)
    {
        if (p.size() < 8 || (p[2] | (p[3] << 8)) != MeasuringRateItem || p[6] == 0) {
            return std::nullopt;
        }
        // The variant is digit B of the information text the host reads.
        const std::string text = m.infoText();
        const int variant = text.size() > 25 && text[25] >= '0' && text[25] <= '9' ? text[25] - '0' : 0;
        const std::vector<int> rates = ratesOfVariant(variant);
        if (std::find(rates.begin(), rates.end(), p[7]) == rates.end()) {
            return Answer::refusal(moduleError::ArgumentNotValid);
        }
        return std::nullopt;
    }

    Answer pipeSend(const Bytes& p)
    {
        if (p.size() < 37) {
            return Answer::refusal(moduleError::ArgumentNotValid);
        }
        if (blockChecksum(p.data(), 37) != static_cast<std::uint16_t>(p[35] | (p[36] << 8))) {
            return Answer::refusal(moduleError::ConfigDataChecksum);
        }
        const std::size_t count = std::min<std::size_t>(p[2], PipeBytes);
        headAnswer_ = headFrame(Bytes(p.begin() + 3, p.begin() + 3 + static_cast<std::ptrdiff_t>(count)));
        return Answer{{'-', 0}};
    }

    Answer pipeReceive(Module& m)
    {
        if (!headAnswer_.empty() && m.headChecksumFaults > 0) {
            --m.headChecksumFaults;
            headAnswer_.back() ^= 0x01;
        }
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
        } else if (f[2] == 0x83 && f[3] == 0x0B && f.size() == 7) {
            levelCut_ = static_cast<std::uint16_t>(f[4] | (f[5] << 8));
        } else if (f[2] == 0x82 && f[3] == 0x04 && f.size() == 6) {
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

}  // namespace

std::unique_ptr<ModuleBehaviour> makeLaser(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::LT:
        return std::make_unique<Laser>(ModuleKind::LT, 1, 0);
    case ModuleKind::LTH:
        return std::make_unique<Laser>(ModuleKind::LTH, 2, 0);
    default:
        return std::make_unique<Laser>(ModuleKind::LTA, 5, 2);
    }
}

}  // namespace kyraxsim::detail
