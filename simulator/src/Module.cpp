/*
 * Serves one simulated module on the bus. The constructor resolves each identity value from the
 * bench or, where the bench leaves it out, from the kind's ModuleBehaviour. command and broadcast
 * dispatch on the payload's first byte, and the behaviour gets the first chance at addressed
 * commands. Answers are byte vectors with the echo byte first, little-endian numbers and
 * fixed-width texts from fixedWidth. Every reading passes through takeReading, which applies
 * encoder direction and preset and probe resolution scaling to the generator's sample. Refusals
 * are '!' followed by a moduleError number.
 */
#include "Module.h"

#include "kyraxsim/Wire.h"

#include <algorithm>
#include <cctype>

namespace kyraxsim::detail {

namespace {

// Payload bytes 2 to 5 of a memory read must equal this value, or the read is refused.
constexpr std::uint32_t MemoryAccessCode = 0x5A3C9E17;
// The only memory address with content: it and the next byte hold the averaging value, low byte
// first.
constexpr std::uint32_t AveragingAddress = 0x0801F076;
constexpr const char* DefaultVersion = "V1.00";

// Reads the bytes at at and at+1 as a little-endian value; callers check the payload size first.
std::uint16_t le16(const Bytes& p, std::size_t at)
{
    return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

std::uint32_t le32(const Bytes& p, std::size_t at)
{
    return static_cast<std::uint32_t>(p[at]) | (static_cast<std::uint32_t>(p[at + 1]) << 8) |
           (static_cast<std::uint32_t>(p[at + 2]) << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
}

// Appends only the low 16 bits of v, low byte first, so a stroke of 70000 goes out as 4464.
void putLe16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void putText(Bytes& out, const std::string& text, std::size_t width)
{
    const std::string t = fixedWidth(text, width);
    out.insert(out.end(), t.begin(), t.end());
}

// A text whose last two characters read as a number of at least 1 is in the
// new information format.
bool textIsNewFormat(const std::string& text)
{
    // A text shorter than two characters has no room for the number.
    if (text.size() < 2) {
        return false;
    }
    const char a = text[text.size() - 2];
    const char b = text[text.size() - 1];
    if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b))) {
        return false;
    }
    // The two digits make 00 to 99. A text ending in "04" gives 4 and counts as new format; one
    // ending in "00" gives 0 and does not.
    return (a - '0') * 10 + (b - '0') >= 1;
}

// A factor of 4 gives 16 bits and 16 gives 18; any other factor, 1 included, gives 14.
int resolutionBitsFor(int factor)
{
    switch (factor) {
    case 4:
        return 16;
    case 16:
        return 18;
    default:
        return 14;
    }
}

}  // namespace

// The order of steps matters: firmware_ and newFormat_ must be set before speeds_ is filled,
// because generation() reads them.
Module::Module(const ModuleSpec& spec, Clock::time_point start)
    : spec_(spec),
      behaviour_(makeBehaviour(spec.kind)),
      generator_(spec.reading, start),
      buffered_(spec.bufferCapacity)
{
    state_.identity = fixedWidth(spec.identity, 10);
    typeCode_ = fixedWidth(spec.typeCode.empty() ? behaviour_->typeCode() : spec.typeCode, 4);
    firmware_ = spec.firmwareVersion >= 0 ? spec.firmwareVersion : behaviour_->firmwareVersion();
    infoStroke_ = spec.infoStroke >= 0 ? spec.infoStroke : spec.stroke;
    info_ = spec.info ? *spec.info : behaviour_->info();
    // A bench information text takes precedence over the information fields. textIsNewFormat has
    // already checked that characters 30 and 31 are digits, so stoi can read them as the base
    // factor; a text ending in "16" gives 16.
    if (spec.infoText) {
        const std::string text = fixedWidth(*spec.infoText, 32);
        newFormat_ = textIsNewFormat(text);
        baseResolutionFactor_ = newFormat_ ? std::stoi(text.substr(30, 2)) : 1;
    } else {
        newFormat_ = info_.newFormat;
        // max keeps the base factor of new-format fields at least 1, even when the fields hold 0
        // or a negative factor.
        baseResolutionFactor_ = newFormat_ ? std::max(1, info_.resolutionFactor) : 1;
    }
    // A module that never answers get-info counts as old format whatever its text says, and this
    // also makes it first generation.
    if (!spec.answersGetInfo) {
        newFormat_ = false;
    }
    resolutionFactor_ = baseResolutionFactor_;
    state_.resolutionBits = resolutionBitsFor(resolutionFactor_);
    state_.address = spec.address;
    state_.averaging = spec.averaging;
    state_.notifyPending = spec.notifyAtStart;
    // A bench status word of 0 selects the kind's default, so the bench cannot ask for an all-zero
    // word.
    statusWord_ = spec.statusWord != 0 ? spec.statusWord : behaviour_->statusWord();
    resetConfig();

    // Without a bench list, speeds follow the generation: the first gets Low only, the second adds
    // High and the third adds UltraHigh.
    if (!spec.speeds.empty()) {
        speeds_ = spec.speeds;
    } else if (generation() == Generation::First) {
        speeds_ = {Speed::Low};
    } else if (generation() == Generation::Second) {
        speeds_ = {Speed::Low, Speed::High};
    } else {
        speeds_ = {Speed::Low, Speed::High, Speed::UltraHigh};
    }

    // A bench slot is folded into 0 to 31. Otherwise the slot is the byte sum of the padded
    // identity modulo 32; for example, bytes summing to 650 give slot 10.
    if (spec.pingSlot >= 0) {
        pingSlot_ = spec.pingSlot % 32;
    } else {
        unsigned sum = 0;
        for (char c : state_.identity) {
            sum += static_cast<unsigned char>(c);
        }
        pingSlot_ = static_cast<int>(sum % 32);
    }
}

std::map<int, Bytes> Module::initialConfig() const
{
    // A bench item replaces the kind's item of the same number as a whole. Kind items the bench
    // does not name stay unchanged.
    std::map<int, Bytes> items = behaviour_->config();
    for (const auto& [item, value] : spec_.config) {
        items[item] = value;
    }
    return items;
}

void Module::resetConfig()
{
    config_ = initialConfig();
}

// Fills only the fields the bench left empty and copies in the values the constructor resolved.
// The config reported is the initial one, not anything written since, so the result describes the
// module as it starts.
ModuleSpec Module::effectiveSpec() const
{
    ModuleSpec m = spec_;
    if (m.deviceType.empty()) {
        m.deviceType = behaviour_->deviceType();
    }
    if (m.version.empty()) {
        m.version = DefaultVersion;
    }
    if (m.probeId.empty()) {
        m.probeId = m.identity;
    }
    if (m.typeCode.empty()) {
        m.typeCode = behaviour_->typeCode();
    }
    m.firmwareVersion = firmware_;
    m.infoStroke = infoStroke_;
    // info stays as the bench's own when an information text was given, because get-info sends
    // that text instead.
    if (!m.infoText) {
        m.info = info_;
    }
    m.pingSlot = pingSlot_;
    m.speeds = speeds_;
    m.statusWord = statusWord_;
    m.config = initialConfig();
    return m;
}

// Second generation covers an old-format text as well as firmware below 150, so new format with
// firmware 149 is still Second.
Generation Module::generation() const
{
    if (!spec_.answersGetInfo) {
        return Generation::First;
    }
    return newFormat_ && firmware_ >= 150 ? Generation::Third : Generation::Second;
}

bool Module::supports(Speed speed) const
{
    return std::find(speeds_.begin(), speeds_.end(), speed) != speeds_.end();
}

void Module::setReading(const ReadingSource& source, Clock::time_point now)
{
    settle(now);  // grid points already passed belong to the old source
    generator_ = ReadingGenerator(source, now);
}

// Changes only the current factor; the base factor stays, so takeReading scales readings by
// current over base.
void Module::setResolutionFactor(int factor)
{
    resolutionFactor_ = factor;
    state_.resolutionBits = resolutionBitsFor(factor);
}

// A bench text is sent as given. Otherwise the text is built from the fields with the current
// format and factor, so a resolution change shows up in get-info.
std::string Module::infoText() const
{
    if (spec_.infoText) {
        return fixedWidth(*spec_.infoText, 32);
    }
    InfoFields fields = info_;
    fields.newFormat = newFormat_;
    fields.resolutionFactor = resolutionFactor_;
    return infoTextFor(fields);
}

// Builds a snapshot without changing the module. A reference mark search counts as found once
// refMarkDelayMs has passed since the 'K' command, and the collections add their own fields.
ModuleState Module::state(Clock::time_point now) const
{
    ModuleState s = state_;
    if (s.refMarkSearching && now - refMarkStart_ >= std::chrono::milliseconds(spec_.refMarkDelayMs)) {
        s.refMarkSearching = false;
        s.refMarkFound = true;
    }
    buffered_.describe(s);
    difference_.describe(s);
    return s;
}

// Stores any completed search in state_, so status sees refMarkFound.
void Module::refreshRefMark(Clock::time_point now)
{
    state_ = state(now);
}

// advance is passed on to the generator and, when true, counts the reading in readingsTaken.
// preset calls with false to look at the current value without counting it.
ReadingStep Module::takeReading(Clock::time_point now, bool advance)
{
    ReadingStep step = behaviour_->reading(*this, generator_.sample(now, advance));
    if (step.kind == ReadingStep::Kind::Value) {
        std::int64_t v = step.value;
        if (behaviour_->isEncoder()) {
            // Encoder example: a source value of 500 with the direction reversed and an offset of
            // 1200 reports 700.
            v = (state_.directionReversed ? -v : v) + presetOffset_;
        }
        if (behaviour_->isProbe() && baseResolutionFactor_ > 0) {
            // Probe example: with a base factor of 1 and a factor of 4, a value of 1000 reports
            // 4000. The product is formed in 64 bits before the cast back to 32.
            v = v * resolutionFactor_ / baseResolutionFactor_;
        }
        step.value = static_cast<std::int32_t>(v);
    }
    if (advance) {
        ++state_.readingsTaken;
    }
    return step;
}

namespace {

// Turns range and error steps into the refusal the read commands send; a value step gives nullopt.
std::optional<Answer> rangeRefusal(const ReadingStep& step)
{
    switch (step.kind) {
    case ReadingStep::Kind::UnderRange:
        return Answer::refusal(moduleError::UnderRange);
    case ReadingStep::Kind::OverRange:
        return Answer::refusal(moduleError::OverRange);
    case ReadingStep::Kind::ModuleError:
        return Answer::refusal(step.error);
    default:
        return std::nullopt;
    }
}

}  // namespace

// An empty payload gives an empty answer, so the module stays silent. Every other payload goes to
// the behaviour first, and any answer it returns ends the dispatch.
Answer Module::command(const Bytes& p, Clock::time_point now)
{
    if (p.empty()) {
        return {};
    }
    if (auto own = behaviour_->command(*this, p)) {
        return *own;
    }
    switch (p[0]) {
    case 'I':
        return identify();
    case 'i': {
        Answer a{{'i'}};
        // Sends the bench probe id when one is set, otherwise the identity, as 10 characters.
        putText(a.data, spec_.probeId.empty() ? state_.identity : spec_.probeId, 10);
        return a;
    }
    case 'B':
        // A module that does not answer get-info stays silent here rather than sending a refusal.
        return spec_.answersGetInfo ? getInfo() : Answer{};
    case 'C':
        state_.address = 0;
        return Answer{{'C', 0}};
    case 'V':
        return setMode(p);
    case 'P':
        return preset(p, now);
    case 'U':
        // Only encoders take this command. Each 'U' toggles the direction, so two in a row cancel
        // out.
        if (!behaviour_->isEncoder()) {
            return Answer::refusal(moduleError::NoCommand);
        }
        state_.directionReversed = !state_.directionReversed;
        return Answer{{'U', 0}};
    case 'K':
        return refMark(now);
    case 'G':
        return status(now);
    case '1':
        return readShort(now);
    case 'L':
        return readLong(now);
    case 'M':
        return memoryRead(p);
    case 'c':
        return configRead(p);
    case 'b':
        return configWrite(p);
    case '2':
        return readBuffer(now);
    case 'F':
        return armDifference();
    case 'D':
    case 'X':
        return readDifference(p[0]);
    default:
        return Answer::refusal(moduleError::NoCommand);
    }
}

// Broadcasts never put an answer on the bus; they change state and return a trace note, which is
// empty when there is nothing to note. A control 'W' carries its action in byte 2, and a shorter
// payload is ignored.
std::string Module::broadcast(const Bytes& p, Clock::time_point now)
{
    if (p.empty()) {
        return {};
    }
    std::string note;
    switch (p[0]) {
    case 'R':
        reset();
        break;
    case 'r':
        state_.terminationCleared = true;
        break;
    case 'W': {
        if (p.size() < 3) {
            return {};
        }
        const int action = p[2];
        state_.controlActions.push_back(action);
        if (action == 21) {
            // The host ends a dynamic collection with this control.
            state_.dynamicMode = 0;
            state_.dynamicValue = 0;
        }
        // Control 10 applies the speed that a set-mode 40 to 42 left pending, so a speed change
        // needs both steps. Actions 0 to 3 drive the buffered collection; all others, 21 included,
        // go to the kind.
        if (action == 10) {
            state_.speed = state_.pendingSpeed;
        } else if (action <= 3) {
            note = bufferedControl(action, now);
        } else {
            behaviour_->control(*this, action, now);
        }
        break;
    }
    case 'O':
        note = difference_.start(now);
        break;
    case 'H':
        note = difference_.stop(now, readingTaker());
        break;
    default:
        break;
    }
    return note;
}

// Returns the bus-side state to start-up: address 0, low speed, and no reference search, latch,
// collection or dynamic set-up. Config, direction, preset offset and readings taken keep their
// values.
void Module::reset()
{
    state_.address = 0;
    state_.speed = Speed::Low;
    state_.pendingSpeed = Speed::Low;
    state_.refMarkSearching = false;
    state_.refMarkFound = false;
    latched.reset();
    latchedFresh = false;
    buffered_.leave();
    difference_.disarm();
    state_.bufferedMaster = false;
    state_.dynamicMasterArmed = false;
    state_.dynamicMode = 0;
    state_.dynamicValue = 0;
    state_.dynamicMasterArmed = false;
}

// Identity answer: 'I', a 10-character identity, a 12-character device type, a 5-character version
// and the stroke in 16 bits, 30 bytes in all. A device type the kind reports now overrides both
// the bench's and the kind's default.
Answer Module::identify() const
{
    Answer a{{'I'}};
    putText(a.data, state_.identity, 10);
    const std::string configured = spec_.deviceType.empty() ? behaviour_->deviceType() : spec_.deviceType;
    putText(a.data, behaviour_->currentDeviceType().value_or(configured), 12);
    putText(a.data, spec_.version.empty() ? std::string(DefaultVersion) : spec_.version, 5);
    putLe16(a.data, static_cast<std::uint32_t>(spec_.stroke));
    return a;
}

// Get-info answer: 'B', a 4-character type code, firmware and information stroke as 16 bits each,
// then the 32-character information text, 41 bytes in all.
Answer Module::getInfo() const
{
    Answer a{{'B'}};
    putText(a.data, typeCode_, 4);
    putLe16(a.data, static_cast<std::uint32_t>(firmware_));
    putLe16(a.data, static_cast<std::uint32_t>(infoStroke_));
    putText(a.data, infoText(), 32);
    return a;
}

Answer Module::pingAnswer() const
{
    Answer a{{':'}};
    putText(a.data, state_.identity, 10);
    // Unlike the other numbers, the check word goes out high byte first.
    const std::uint16_t check = pingCheckWord(state_.identity);
    a.data.push_back(static_cast<std::uint8_t>(check >> 8));
    a.data.push_back(static_cast<std::uint8_t>(check & 0xFF));
    return a;
}

Answer Module::notifyAnswer() const
{
    Answer a{{'N'}};
    putText(a.data, state_.identity, 10);
    return a;
}

Answer Module::setAddress(int address)
{
    state_.address = address;
    // The address is kept as an int, but the echo carries only its low byte.
    return Answer{{'S', static_cast<std::uint8_t>(address)}};
}

// Mode and value are 16-bit fields at bytes 2 and 4. The checks run in a fixed order: a refusal
// set by refuseSetMode wins, then speed modes 40 to 42, then the buffered codes, then the kind,
// and last the common list. Each accepted mode is logged in setModes.
Answer Module::setMode(const Bytes& p)
{
    if (p.size() < 6) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    const int mode = le16(p, 2);
    const int value = le16(p, 4);
    int error = -1;
    if (const auto refused = refusedModes_.find(mode); refused != refusedModes_.end()) {
        error = refused->second;
    } else if (mode >= 40 && mode <= 42) {
        const Speed target = mode == 41 ? Speed::High : mode == 42 ? Speed::UltraHigh : Speed::Low;
        // A speed the module lacks is refused. An accepted speed waits in pendingSpeed until
        // control 10.
        error = supports(target) ? 0 : moduleError::ModeNotValid;
        if (error == 0) {
            state_.pendingSpeed = target;
        }
    } else if (const auto buffered = bufferedSetMode(mode, value)) {
        error = *buffered;
    } else {
        error = behaviour_->setMode(*this, mode, value);
        // -1 means the kind does not know the code, so the common list decides.
        if (error < 0) {
            // Buffered, dynamic and reference set-ups every current module takes.
            static const int common[] = {0, 11, 21, 60, 61, 62, 63, 64, 65, 66, 67, 75, 76, 77, 78, 79};
            error = std::find(std::begin(common), std::end(common), mode) != std::end(common)
                        ? 0
                        : moduleError::ModeNotValid;
        }
    }
    if (error != 0) {
        return Answer::refusal(static_cast<std::uint8_t>(error));
    }
    state_.setModes.emplace_back(mode, value);
    if (mode >= 60 && mode <= 63) {
        // Prepared for the controller's dynamic stream, at this rate.
        state_.dynamicMode = mode;
        state_.dynamicValue = value;
    }
    return Answer{{'V', 0}};
}

// An error of 0 removes the refusal, so the mode is judged normally again.
void Module::refuseSetMode(int mode, std::uint8_t error)
{
    if (error == 0) {
        refusedModes_.erase(mode);
    } else {
        refusedModes_[mode] = error;
    }
}

// The 32-bit preset at byte 2 is recorded for every kind. Encoders also shift presetOffset_ so the
// next reading equals the preset: a current report of 500 and a preset of 1200 add 700.
Answer Module::preset(const Bytes& p, Clock::time_point now)
{
    if (p.size() < 6) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    const std::uint32_t value = le32(p, 2);
    state_.lastPreset = value;
    state_.presetReceived = true;
    if (behaviour_->isEncoder()) {
        const ReadingStep current = takeReading(now, false);
        if (current.kind == ReadingStep::Kind::Value) {
            presetOffset_ += static_cast<std::int32_t>(value) - static_cast<std::int64_t>(current.value);
        }
    }
    return Answer{{'P', 0}};
}

// Sends only the low 16 bits, so a reading of 70000 goes out as 4464 and -1 as 0xFFFF.
Answer Module::readShort(Clock::time_point now)
{
    const ReadingStep step = takeReading(now, true);
    if (auto refusal = rangeRefusal(step)) {
        return *refusal;
    }
    Answer a{{'1'}};
    putLe16(a.data, static_cast<std::uint32_t>(step.value) & 0xFFFF);
    return a;
}

// Sends all 32 bits as two 16-bit halves, low half first, so -2 goes out as FE FF FF FF.
Answer Module::readLong(Clock::time_point now)
{
    const ReadingStep step = takeReading(now, true);
    if (auto refusal = rangeRefusal(step)) {
        return *refusal;
    }
    Answer a{{'L'}};
    const auto v = static_cast<std::uint32_t>(step.value);
    putLe16(a.data, v & 0xFFFF);
    putLe16(a.data, v >> 16);
    return a;
}

// An entry is three value bytes, low byte first, followed by an error byte. A value keeps its low
// 23 bits, under and over range send fixed markers, and a module error sends value 0.
std::array<std::uint8_t, 4> Module::burstEntry(Clock::time_point now)
{
    const ReadingStep step = takeReading(now, true);
    std::uint32_t raw = 0;
    std::uint8_t error = 0;
    switch (step.kind) {
    case ReadingStep::Kind::Value:
        raw = static_cast<std::uint32_t>(step.value) & 0x7FFFFF;
        break;
    case ReadingStep::Kind::UnderRange:
        raw = 0x7FFFFF;
        error = moduleError::UnderRange;
        break;
    case ReadingStep::Kind::OverRange:
        raw = 0x3FFFFF;
        error = moduleError::OverRange;
        break;
    case ReadingStep::Kind::ModuleError:
        error = step.error;
        break;
    }
    return {static_cast<std::uint8_t>(raw & 0xFF), static_cast<std::uint8_t>((raw >> 8) & 0xFF),
            static_cast<std::uint8_t>((raw >> 16) & 0xFF), error};
}

// Starts a reference mark search; state() reports the mark found once the bench delay has passed.
Answer Module::refMark(Clock::time_point now)
{
    if (!behaviour_->isEncoder()) {
        return Answer::refusal(moduleError::NoCommand);
    }
    refMarkStart_ = now;
    state_.refMarkSearching = true;
    state_.refMarkFound = false;
    return Answer{{'K', 0}};
}

// The word starts from the bench or kind value. Bit 0x0008 is added once the mark is found, and
// bit 0x0800 is set or cleared to follow newReadingReady. The answer is 'G', the state's status
// error, then the word.
Answer Module::status(Clock::time_point now)
{
    refreshRefMark(now);
    std::uint16_t word = statusWord_;
    if (state_.refMarkFound) {
        word |= 0x0008;
    }
    if (behaviour_->newReadingReady(*this)) {
        word |= 0x0800;
    } else {
        word &= static_cast<std::uint16_t>(~0x0800u);
    }
    Answer a{{'G', state_.statusError}};
    putLe16(a.data, word);
    return a;
}

// Needs at least 12 bytes: the access code at 2, the address at 6 and a count of 1 to 512 at 10.
// For example, address AveragingAddress - 1 with count 4 gives FF, averaging low byte, averaging
// high byte, FF.
Answer Module::memoryRead(const Bytes& p)
{
    if (p.size() < 12 || le32(p, 2) != MemoryAccessCode) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    const std::uint32_t address = le32(p, 6);
    const std::uint32_t count = le16(p, 10);
    if (count == 0 || count > 512) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    Answer a{{'M'}};
    const auto averaging = static_cast<std::uint16_t>(state_.averaging);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = address + i;
        if (at == AveragingAddress) {
            a.data.push_back(static_cast<std::uint8_t>(averaging & 0xFF));
        } else if (at == AveragingAddress + 1) {
            a.data.push_back(static_cast<std::uint8_t>(averaging >> 8));
        } else {
            a.data.push_back(0xFF);  // erased flash
        }
    }
    return a;
}

// Reads up to 32 bytes of one item, starting at the offset in byte 4. The answer is always 36
// bytes: 'c', the count, 32 zero-padded data bytes and a checksum at 34, low byte first, computed
// while that field is still zero. A 40-byte item read at offset 32 gives count 8; an offset at or
// past the end gives count 0.
Answer Module::configRead(const Bytes& p)
{
    if (p.size() < 6) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    const auto item = config_.find(le16(p, 2));
    if (item == config_.end()) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    const std::size_t offset = le16(p, 4);
    const Bytes& value = item->second;
    const std::size_t count = offset < value.size() ? std::min<std::size_t>(32, value.size() - offset) : 0;
    Answer a;
    a.data.assign(36, 0);
    a.data[0] = 'c';
    a.data[1] = static_cast<std::uint8_t>(count);
    std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(std::min(offset, value.size())), count,
                a.data.begin() + 2);
    const std::uint16_t sum = blockChecksum(a.data.data(), a.data.size());
    a.data[34] = static_cast<std::uint8_t>(sum & 0xFF);
    a.data[35] = static_cast<std::uint8_t>(sum >> 8);
    a.checksumIndex = 34;
    a.checksumSize = 2;
    return a;
}

// Expects 41 bytes: the item at 2, the offset at 4, the count at 6, up to 32 data bytes from 7 and
// the checksum at 39. Checksum and length are checked before the item is looked up.
Answer Module::configWrite(const Bytes& p)
{
    if (p.size() < 41) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    if (blockChecksum(p.data(), 41) != le16(p, 39)) {
        return Answer::refusal(moduleError::ConfigDataChecksum);
    }
    const int itemNumber = le16(p, 2);
    const std::size_t offset = le16(p, 4);
    const std::size_t count = p[6];
    if (count > 32) {
        return Answer::refusal(moduleError::ConfigDataLength);
    }
    const auto item = config_.find(itemNumber);
    if (item == config_.end()) {
        return Answer::refusal(moduleError::ArgumentNotValid);
    }
    Bytes& value = item->second;
    // Offset 0 replaces the whole value, so a short write truncates it. A later offset overwrites
    // in place and grows the value with zeros when needed; writing 4 bytes at offset 8 into a
    // 10-byte value makes it 12 bytes.
    if (offset == 0) {
        value.assign(p.begin() + 7, p.begin() + 7 + static_cast<std::ptrdiff_t>(count));
    } else {
        if (value.size() < offset + count) {
            value.resize(offset + count, 0);
        }
        std::copy_n(p.begin() + 7, count, value.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // The kind is told only after the bytes are stored, so it sees the new value.
    behaviour_->configWritten(*this, itemNumber);
    return Answer{{'b', 0}};
}

}  // namespace kyraxsim::detail
