/*
 * Turns a host's request bytes into framed answers for a simulated interface controller.
 * requestLength tells the transport where each request ends in its buffer, and handle then
 * dispatches it by its first byte. Controller commands are answered here, and module commands go
 * over the simulated bus to the modules that hear the current bus speed. frame builds every answer
 * as a status, a length, the data and the spec's trailer, and records where the echo and checksum
 * bytes sit. deliver then applies the pending one-shot faults to that framed answer just before it
 * is sent.
 */
#include "Controller.h"

#include "kyraxsim/Wire.h"

#include <algorithm>
#include <cstdio>

namespace kyraxsim::detail {

namespace {

// Request start bytes.
constexpr std::uint8_t FrameShort = 0x02;
constexpr std::uint8_t FrameLong = 0x20;
constexpr std::uint8_t FrameBroadcast = 0x00;
constexpr std::uint8_t FrameVariable = 0x0E;
constexpr std::uint8_t CtlIdentify = 'I';
constexpr std::uint8_t CtlInfo = 'B';
constexpr std::uint8_t CtlIdle = 0x10;
constexpr std::uint8_t CtlSpeed = 0x0A;
constexpr std::uint8_t CtlStartDynamic = 'X';
constexpr std::uint8_t CtlStopDynamic = 'Y';

// Start, eight data bits, parity and stop on the module bus.
constexpr int BusBitsPerByte = 11;

// Prints one byte as "0x" and two uppercase hex digits, which fits the 8-byte buffer with its
// terminator.
std::string hexByte(std::uint8_t b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// Printable opcodes from '!' to '~' are shown quoted, so 'T' reads as 'T'; a space, control bytes
// and bytes from 0x7F upward are shown in hex.
std::string commandName(std::uint8_t opcode)
{
    if (opcode >= 0x21 && opcode < 0x7F) {
        return std::string("'") + static_cast<char>(opcode) + "'";
    }
    return hexByte(opcode);
}

// Fields are appended one after another, so each later field's offset in the answer depends on
// fixedWidth giving exactly width characters.
void putText(Bytes& out, const std::string& text, std::size_t width)
{
    const std::string t = fixedWidth(text, width);
    out.insert(out.end(), t.begin(), t.end());
}

}  // namespace

// The trailer is worked out once and stored in the spec copy, so every later frame call appends it
// without asking again.
ControllerModel::ControllerModel(const ControllerSpec& spec, Clock::time_point start)
    : busTiming(spec.busTiming), spec_(spec)
{
    dynamic.sequenceReadings = spec.sequenceReadings;
    modules.reserve(spec.modules.size());
    for (const ModuleSpec& m : spec.modules) {
        modules.emplace_back(m, start);
    }
    spec_.trailer = answerTrailer(spec_);
}

// Worked example: a FrameShort request {0x02, reply length, 5, ...} needs 3 + 5 = 8 bytes, so 6
// buffered bytes give 0 and 8 or more give 8; the length byte must arrive before the total is
// known.
long ControllerModel::requestLength(const std::uint8_t* buf, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    auto need = [size](std::size_t total) -> long { return size >= total ? static_cast<long>(total) : 0; };
    switch (buf[0]) {
    case FrameShort:
        return size < 3 ? 0 : need(3 + static_cast<std::size_t>(buf[2]));
    case FrameLong:
        return size < 4 ? 0 : need(4 + static_cast<std::size_t>(buf[3]));
    case FrameBroadcast:
    case FrameVariable:
        return size < 2 ? 0 : need(2 + static_cast<std::size_t>(buf[1]));
    case CtlIdentify:
    case CtlInfo:
    case CtlSpeed:
        return need(3);
    case CtlIdle:
        return need(1);
    case CtlStartDynamic:
        return need(13);
    case CtlStopDynamic:
        return need(2);
    default:
        return -1;
    }
}

void ControllerModel::record(TraceEntry::Direction direction, const Bytes& bytes, std::string note)
{
    TraceEntry entry;
    entry.direction = direction;
    entry.bytes = bytes;
    entry.time = std::chrono::system_clock::now();
    entry.note = std::move(note);
    trace.push_back(std::move(entry));
    // A traceLimit of 0 leaves the trace unbounded; otherwise the oldest entries go first.
    while (spec_.traceLimit > 0 && trace.size() > spec_.traceLimit) {
        trace.pop_front();
    }
}

// Worked example at Low speed: 10 bytes are 110 bits, and 110 / 187500 s gives about 586.7 µs,
// truncated to 586 µs.
std::chrono::microseconds ControllerModel::busTimeFor(std::size_t bytes) const
{
    if (!busTiming) {
        return std::chrono::microseconds(0);
    }
    const double bitsPerSecond = busSpeed_ == Speed::UltraHigh ? 2250000.0
                                 : busSpeed_ == Speed::High    ? 1500000.0
                                                               : 187500.0;
    return std::chrono::microseconds(
        static_cast<long long>(1e6 * static_cast<double>(bytes * BusBitsPerByte) / bitsPerSecond));
}

// The request must hold at least one byte, and its layout must already have been checked by
// requestLength; an unknown first byte leaves an Exchange that does not answer.
Exchange ControllerModel::handle(const Bytes& request, Clock::time_point now)
{
    Exchange ex;
    ex.requestSize = request.size();
    switch (request[0]) {
    case FrameShort:
        // For a short frame, byte 1 is the reply length the host expects, and the payload starts
        // after the length byte at index 2.
        ex = moduleCommand(Bytes(request.begin() + 3, request.end()), request[1], false, now);
        break;
    case FrameLong:
        // Bytes 1 and 2 form a 16-bit expected reply length, high byte first.
        ex = moduleCommand(Bytes(request.begin() + 4, request.end()), (request[1] << 8) | request[2], true, now);
        break;
    case FrameVariable:
        // -1 tells moduleCommand not to compare the module's answer with any expected length.
        ex = moduleCommand(Bytes(request.begin() + 2, request.end()), -1, false, now);
        break;
    case FrameBroadcast:
        // The note names the broadcast command and appends whatever each module reported, each
        // part starting with "; ".
        ex.note = "broadcast " + (request.size() > 2 ? commandName(request[2]) : std::string("(empty)")) +
                  broadcast(Bytes(request.begin() + 2, request.end()), now);
        break;
    case CtlIdentify:
        ex = controllerIdentify();
        break;
    case CtlInfo:
        ex = controllerInfo();
        break;
    case CtlIdle:
        ex = frame(0, Answer{}, false);
        ex.note = "idle";
        break;
    case CtlSpeed:
        ex = controllerSpeed(request);
        break;
    case CtlStartDynamic:
        ex = startDynamic(request);
        break;
    case CtlStopDynamic:
        ex.note = "stop dynamic";
        break;
    default:
        break;
    }
    // Set again after the switch because the exchanges returned by the helpers have replaced the
    // one set at the top.
    ex.requestSize = request.size();
    return ex;
}

// Worked example: a short header with 3 data bytes and answer.checksumIndex 2 gives status, length
// 3, the data and the trailer, with echoIndex 2 and checksumIndex 4.
Exchange ControllerModel::frame(std::uint8_t status, const Answer& answer, bool longHeader) const
{
    Exchange ex;
    ex.answers = true;
    ex.longHeader = longHeader;
    const std::size_t n = answer.data.size();
    ex.bytes.push_back(status);
    if (longHeader) {
        ex.bytes.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
    }
    ex.bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
    const int header = static_cast<int>(ex.bytes.size());
    ex.bytes.insert(ex.bytes.end(), answer.data.begin(), answer.data.end());
    if (n > 0) {
        ex.echoIndex = header;
    }
    if (answer.checksumIndex >= 0) {
        ex.checksumIndex = header + answer.checksumIndex;
        ex.checksumSize = answer.checksumSize;
    }
    ex.bytes.insert(ex.bytes.end(), spec_.trailer.begin(), spec_.trailer.end());
    return ex;
}

Exchange ControllerModel::controllerIdentify() const
{
    // The answer is 'I', 10 + 12 + 5 text bytes and the stroke as two bytes, low byte first, 30
    // bytes in all.
    Answer a{{'I'}};
    putText(a.data, spec_.identity, 10);
    putText(a.data, spec_.deviceType, 12);
    putText(a.data, spec_.version, 5);
    a.data.push_back(static_cast<std::uint8_t>(spec_.stroke & 0xFF));
    a.data.push_back(static_cast<std::uint8_t>((spec_.stroke >> 8) & 0xFF));
    Exchange ex = frame(0, a, false);
    ex.note = "controller identify";
    return ex;
}

Exchange ControllerModel::controllerInfo() const
{
    // The answer is 'B', a 4-byte type code, the version word low byte first, two zero bytes and
    // two 16-byte texts, 41 bytes in all.
    Answer a{{'B'}};
    putText(a.data, spec_.typeCode, 4);
    a.data.push_back(static_cast<std::uint8_t>(spec_.versionWord & 0xFF));
    a.data.push_back(static_cast<std::uint8_t>((spec_.versionWord >> 8) & 0xFF));
    a.data.push_back(0);
    a.data.push_back(0);
    putText(a.data, spec_.moduleLimitText, 16);
    putText(a.data, spec_.infoText2, 16);
    Exchange ex = frame(0, a, false);
    ex.note = "controller get-info";
    return ex;
}

Exchange ControllerModel::controllerSpeed(const Bytes& request)
{
    // byte 1 must be one of the interface baud indexes the spec offers; if it is not, the bus
    // speed is left as it was and byte 2 is used only to name the refused speed.
    const int baudIndex = request[1];
    if (std::find(spec_.baudIndexes.begin(), spec_.baudIndexes.end(), baudIndex) == spec_.baudIndexes.end()) {
        const int code = request[2];
        const bool known = code == 0 || code == 5 || code == 6;
        Exchange ex = frame(controllerStatus::BadInterfaceSpeed, Answer{}, false);
        ex.note = "controller speed " +
                  (known ? speedName(static_cast<Speed>(code)) : hexByte(static_cast<std::uint8_t>(code))) +
                  " refused";
        return ex;
    }
    return switchBusSpeed(request[2]);
}

Exchange ControllerModel::switchBusSpeed(int code)
{
    std::uint8_t status = 0;
    const bool known = code == 0 || code == 5 || code == 6;
    // An unknown code maps to speed 0 only so that the expression is valid; the known flag keeps
    // it from being used or shown.
    const Speed speed = static_cast<Speed>(known ? code : 0);
    if (!known || std::find(spec_.speeds.begin(), spec_.speeds.end(), speed) == spec_.speeds.end()) {
        status = controllerStatus::BadBusSpeed;
    } else {
        busSpeed_ = speed;
    }
    Exchange ex = frame(status, Answer{}, false);
    ex.note = "controller speed " + (known ? speedName(speed) : hexByte(static_cast<std::uint8_t>(code & 0xFF))) +
              (status == 0 ? "" : " refused");
    return ex;
}

Exchange ControllerModel::startDynamic(const Bytes& request) const
{
    Exchange ex;
    // The checks run in order: kind and type code first, then the start frame's form, then whether
    // a stream is already running; this method only reports the start, and it sets no streaming
    // state itself.
    if (spec_.kind != ControllerKind::Ethernet || spec_.typeCode != "ETH2") {
        ex.note = "start dynamic ignored: a " + spec_.typeCode + " controller does not stream";
        return ex;
    }
    const auto start = DynamicStart::parse(request);
    if (!start) {
        ex.note = "start dynamic ignored: not a master start (0x01)";
        return ex;
    }
    if (dynamic.streaming) {
        ex.note = "start dynamic ignored: another connection is streaming";
        return ex;
    }
    ex.dynamicStart = start;
    const std::string size = start->collectionSize == DynamicStart::UntilStopped
                                 ? std::string("until stopped")
                                 : std::to_string(start->collectionSize) + " samples";
    ex.note = "start dynamic: rate " + std::to_string(start->rate) + ", " + std::to_string(start->moduleCount) +
              " modules, " + size + ", interval " + std::to_string(start->intervalMicros) + " us" +
              (start->externalMaster ? ", external master" : "");
    return ex;
}

Module* ControllerModel::dynamicModule(int address)
{
    Module* m = moduleAt(address);
    return m != nullptr && m->answers() && m->mutableState().dynamicMode != 0 ? m : nullptr;
}

// Addresses of 0 and below never match, because 0 is the address of modules that have not been
// given one yet; the first module at the current speed with the address wins.
Module* ControllerModel::moduleAt(int address)
{
    if (address <= 0) {
        return nullptr;
    }
    for (Module& m : modules) {
        if (m.hears(busSpeed_) && m.address() == address) {
            return &m;
        }
    }
    return nullptr;
}

std::string ControllerModel::broadcast(const Bytes& payload, Clock::time_point now)
{
    std::string notes;
    for (Module& m : modules) {
        if (m.hears(busSpeed_)) {
            const std::string note = m.broadcast(payload, now);
            if (!note.empty()) {
                notes += "; " + m.identity() + ": " + note;
            }
        }
    }
    return notes;
}

std::optional<Answer> ControllerModel::busAnswer(const Bytes& payload, Clock::time_point now, bool& awaitNotify)
{
    awaitNotify = false;
    switch (payload[0]) {
    // Layout is 'S', the new address, then 10 identity bytes. setAddress runs even when the module
    // stays silent, so its address still changes.
    case 'S': {
        if (payload.size() < 12) {
            return std::nullopt;
        }
        const std::string identity(payload.begin() + 2, payload.begin() + 12);
        for (Module& m : modules) {
            if (m.hears(busSpeed_) && m.identity() == identity) {
                Answer a = m.setAddress(payload[1]);
                return m.answers() ? std::optional<Answer>(a) : std::nullopt;
            }
        }
        return std::nullopt;
    }
    case ':': {
        if (payload.size() < 3) {
            return std::nullopt;
        }
        // A ping reaches only modules that are still unaddressed, picked by the slot in byte 2.
        for (Module& m : modules) {
            if (m.hears(busSpeed_) && m.answers() && m.address() == 0 &&
                m.pingSlot() == payload[2]) {
                return m.pingAnswer();
            }
        }
        return std::nullopt;
    }
    // The first module with a pending notify answers and its flag is cleared; with none pending,
    // the caller waits instead of answering at once.
    case 'N':
        for (Module& m : modules) {
            if (m.hears(busSpeed_) && m.answers() && m.mutableState().notifyPending) {
                m.mutableState().notifyPending = false;
                return m.notifyAnswer();
            }
        }
        awaitNotify = true;
        return std::nullopt;
    case 'T': {
        if (payload.size() < 2) {
            return std::nullopt;
        }
        Answer a{{'T'}};
        bool anyone = false;
        // Worked example: a count of 3 with only address 2 answering gives 'T', a missed-reading
        // filler, address 2's entry and another filler. A count of 0 answers with the bare 'T',
        // while a nonzero count with no module present gives no answer.
        for (int address = 1; address <= payload[1]; ++address) {
            Module* m = moduleAt(address);
            if (m != nullptr && m->answers()) {
                const auto entry = m->burstEntry(now);
                a.data.insert(a.data.end(), entry.begin(), entry.end());
                anyone = true;
            } else {
                a.data.insert(a.data.end(), {0, 0, 0, moduleError::MissedReading});
            }
        }
        return anyone || payload[1] == 0 ? std::optional<Answer>(a) : std::nullopt;
    }
    default: {
        if (payload.size() < 2) {
            return std::nullopt;
        }
        Module* m = moduleAt(payload[1]);
        if (m == nullptr) {
            return std::nullopt;
        }
        Answer a = m->command(payload, now);
        if (!m->answers() || a.empty()) {
            return std::nullopt;
        }
        return a;
    }
    }
}

Exchange ControllerModel::moduleCommand(const Bytes& payload, long replyLength, bool longHeader,
                                        Clock::time_point now)
{
    if (payload.empty()) {
        Exchange ex = frame(spec_.noAnswerStatus, Answer{}, longHeader);
        ex.note = "empty module command";
        return ex;
    }
    std::string note = "module " + commandName(payload[0]);
    // Ping and notify carry no address in byte 1, so the note skips it for them.
    if (payload.size() > 1 && payload[0] != ':' && payload[0] != 'N') {
        note += (payload[0] == 'T' ? " count " : " addr ") + std::to_string(payload[1]);
    }
    bool awaitNotify = false;
    std::optional<Answer> answer = busAnswer(payload, now, awaitNotify);
    if (awaitNotify) {
        Exchange ex;
        ex.awaitsNotify = true;
        ex.longHeader = longHeader;
        ex.note = note;
        return ex;
    }
    if (!answer) {
        Exchange ex = frame(spec_.noAnswerStatus, Answer{}, longHeader);
        ex.note = note + ", no answer";
        ex.busTime = busTimeFor(payload.size());
        return ex;
    }
    // Refusals starting with '!' skip the length check, so they pass through at whatever length
    // the module gave.
    const bool refusal = answer->data[0] == '!';
    if (!refusal && replyLength >= 0 && answer->data.size() != static_cast<std::size_t>(replyLength)) {
        if (answer->data.size() > static_cast<std::size_t>(replyLength)) {
            // The controller takes only as many bytes as the host asked for.
            answer->data.resize(static_cast<std::size_t>(replyLength));
            // Worked example: with a reply length of 5, an 8-byte answer is cut to 5 bytes, and a
            // checksum at index 6 no longer exists, so it is no longer marked for faults.
            if (answer->checksumIndex >= replyLength) {
                answer->checksumIndex = -1;
            }
            note += ", cut to the reply length";
        } else {
            // It waits for bytes that never come.
            Exchange ex = frame(controllerStatus::ReadTimeout, Answer{}, longHeader);
            ex.note = note + ", module sent " + std::to_string(answer->data.size()) + " bytes, host expected " +
                      std::to_string(replyLength);
            return ex;
        }
    }
    if (!answer->note.empty()) {
        note += ", " + answer->note;
    }
    Exchange ex = frame(0, *answer, longHeader);
    ex.note = refusal ? note + ", refused !" + hexByte(answer->data.size() > 1 ? answer->data[1] : 0) : note;
    // The bus time counts the command and the answer data, but not the header or the trailer.
    ex.busTime = busTimeFor(payload.size() + answer->data.size());
    return ex;
}

std::optional<Exchange> ControllerModel::completeNotify(const Exchange& waiting, bool deadlinePassed)
{
    // The first module at the current speed with a pending notify completes the wait, and it keeps
    // the waiting exchange's note and request size.
    for (Module& m : modules) {
        if (m.hears(busSpeed_) && m.answers() && m.mutableState().notifyPending) {
            m.mutableState().notifyPending = false;
            Exchange ex = frame(0, m.notifyAnswer(), waiting.longHeader);
            ex.note = waiting.note + ", announced";
            ex.requestSize = waiting.requestSize;
            return ex;
        }
    }
    if (!deadlinePassed) {
        return std::nullopt;
    }
    Exchange ex = frame(spec_.noAnswerStatus, Answer{}, waiting.longHeader);
    ex.note = waiting.note + ", nobody announced";
    ex.requestSize = waiting.requestSize;
    return ex;
}

Delivery ControllerModel::deliver(Exchange ex)
{
    Delivery d;
    // A drop uses up one count and returns at once, so the other pending faults stay for the next
    // answer, and no bus time is added.
    if (faults.drop > 0) {
        --faults.drop;
        d.dropped = true;
        d.note = ex.note + " [dropped]";
        return d;
    }
    std::string applied;
    Bytes& b = ex.bytes;
    if (faults.status && !b.empty()) {
        b[0] = *faults.status;
        faults.status.reset();
        applied += " [status " + hexByte(b[0]) + "]";
    }
    if (faults.wrongEcho && ex.echoIndex >= 0 && static_cast<std::size_t>(ex.echoIndex) < b.size()) {
        b[static_cast<std::size_t>(ex.echoIndex)] ^= 0x20;
        faults.wrongEcho = false;
        applied += " [wrong echo]";
    }
    if (faults.wrongChecksum && ex.checksumIndex >= 0 && static_cast<std::size_t>(ex.checksumIndex) < b.size()) {
        b[static_cast<std::size_t>(ex.checksumIndex)] ^= 0x01;
        faults.wrongChecksum = false;
        applied += " [wrong checksum]";
    }
    // Every corrupt entry is used up and noted, even one whose index lies past the end of the
    // answer and so changes nothing.
    for (const auto& [index, mask] : faults.corrupt) {
        if (index < b.size()) {
            b[index] ^= mask;
        }
        applied += " [corrupted byte " + std::to_string(index) + "]";
    }
    faults.corrupt.clear();
    if (faults.truncate) {
        b.resize(std::min(b.size(), *faults.truncate));
        faults.truncate.reset();
        applied += " [truncated]";
    }
    if (faults.delayMs > 0) {
        d.delay = std::chrono::milliseconds(faults.delayMs);
        applied += " [delayed " + std::to_string(faults.delayMs) + " ms]";
        faults.delayMs = 0;
    }
    // Halving comes after any truncation, so it halves the bytes that are already shortened.
    if (faults.closeMid) {
        b.resize(b.size() / 2);
        d.closeAfter = true;
        faults.closeMid = false;
        applied += " [closed mid-exchange]";
    }
    // Bus time is added to any injected delay, so a plain answer is still held back by its
    // simulated transfer time.
    d.delay += ex.busTime;
    d.bytes = b;
    d.note = ex.note + applied;
    return d;
}

}  // namespace kyraxsim::detail
