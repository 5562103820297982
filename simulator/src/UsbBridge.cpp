/*
 * Emulates a USB bridge with two interfaces in front of one controller. serve() takes one request
 * (op code plus payload) from a client and answers with a status, a length and a payload. A client
 * opens at most one interface, and each open interface is tied to the plug generation, so
 * unplugging makes its handle fail. Writes follow the bit mode: in serial mode the 3-byte 'B' and
 * 'I' requests go to the model, while in MPSSE mode the opcodes are parsed, clocked-out bytes
 * collect into 20-byte controller blocks, and the block's answer waits in clockIn until a clock-in
 * opcode moves it into rx, which reads drain.
 */
#include "UsbBridge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kyraxsim::detail {

namespace {

// Requests of the bridge protocol.
enum : std::uint8_t {
    OpList = 0x01,
    OpOpen = 0x02,
    OpClose = 0x03,
    OpReset = 0x04,
    OpSetBitMode = 0x05,
    OpSetTimeouts = 0x06,
    OpSetFlowControl = 0x07,
    OpSetBaudRate = 0x08,
    OpSetDataCharacteristics = 0x09,
    OpSetChars = 0x0A,
    OpPurge = 0x0B,
    OpGetStatus = 0x0C,
    OpGetQueueStatus = 0x0D,
    OpWrite = 0x0E,
    OpRead = 0x0F,
};

// Statuses, as the vendor's library numbers them.
enum : std::uint32_t {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InvalidParameter = 6,
};

// Reported as the device type of every interface in list().
constexpr std::uint32_t FT2232H = 6;
// Reported for every interface in list().
constexpr std::uint32_t VendorProduct = 0x04036010;
// write() accepts serial bytes only at this baud rate, with 8 data bits, stop-bit code 0 and
// parity code 0.
constexpr std::uint32_t ControllerBaud = 460800;

// MPSSE opcodes the controller's host uses.
constexpr std::uint8_t ClockBytesOut = 0x10;
constexpr std::uint8_t ClockBytesIn = 0x24;
// Pushed into rx together with the unknown opcode, as a pair.
constexpr std::uint8_t BadCommandEcho = 0xFA;

// Controller block codes.
constexpr std::uint8_t BlockModuleCommand = 0x03;
constexpr std::uint8_t BlockSpeed = 0x04;
constexpr std::uint8_t BlockStartDynamic = 0x05;
constexpr std::uint8_t BlockIdle = 0x06;
constexpr std::uint8_t BlockIdentify = 0x08;
constexpr std::uint8_t BlockGetInfo = 0x09;
constexpr std::uint8_t BlockStopDynamic = 0x0A;
// Each controller block is 20 bytes. A module command's 5-byte header leaves 15 bytes for its
// payload, and an answer's 7-byte header leaves 13 bytes for its data.
constexpr std::size_t Block = 20;
constexpr std::size_t PayloadInBlock = 15;
constexpr std::size_t DataInBlock = 13;
// Controllers stream from this version word on.
constexpr int StreamingVersion = 150;

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void putU32(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

// Reads four little-endian bytes starting at `at`. There is no bounds check, so callers check the
// payload size first through needs().
std::uint32_t getU32(const Bytes& in, std::size_t at)
{
    return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
           static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// Every bridge answer is a 32-bit status, a 32-bit payload length and the payload;
// answer(DeviceNotFound) is 02 00 00 00 00 00 00 00.
Bytes answer(std::uint32_t status, const Bytes& payload = {})
{
    Bytes out;
    putU32(out, status);
    putU32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// How many bytes the MPSSE opcode at the front of `in` takes (clocked-out
// data included), 0 when its count has not arrived yet.
std::size_t opcodeLength(const Bytes& in)
{
    // The caller passes a non-empty buffer. For a clock-out the two count bytes are little-endian
    // and mean count+1 data bytes: 10 04 00 followed by data needs 3 + 5 = 8 bytes.
    switch (in[0]) {
    case ClockBytesOut:
        return in.size() < 3 ? 0 : 3 + (static_cast<std::size_t>(in[1]) | static_cast<std::size_t>(in[2]) << 8) + 1;
    case ClockBytesIn:
    case 0x80:
    case 0x82:
    case 0x86:
        return 3;
    default:
        return 1;
    }
}

// The controller's answer in the USB block layout: data length (16-bit),
// status (32-bit), one unused byte, then the data; at least `minimum` bytes.
Bytes usbAnswer(std::uint8_t status, const Bytes& data, std::size_t minimum)
{
    // The 7-byte header is the length in two bytes, the status as the low byte of a 32-bit word,
    // and the unused byte. With 10 data bytes and a minimum of 20, 17 bytes are padded with zeros
    // to 20.
    Bytes out{static_cast<std::uint8_t>(data.size() & 0xFF), static_cast<std::uint8_t>((data.size() >> 8) & 0xFF),
              status, 0, 0, 0, 0};
    out.insert(out.end(), data.begin(), data.end());
    out.resize(std::max(out.size(), minimum), 0);
    return out;
}

std::string describe(const char* what, long value)
{
    return std::string("usb ") + what + " " + std::to_string(value);
}

}  // namespace

// Returns the client's interface only while it still belongs to the current plug generation and
// the bridge is plugged in; a stale handle yields nullptr like no handle at all.
UsbBridge::Interface* UsbBridge::held(int client, const ControllerModel& model)
{
    for (Interface& port : interfaces) {
        if (port.client == client) {
            if (model.faults.unplugged || port.plugGeneration != model.faults.plugGeneration) {
                return nullptr;
            }
            return &port;
        }
    }
    return nullptr;
}

// Any stream on the client's interfaces is ended and traced before the interface is reset to its
// empty state.
void UsbBridge::release(int client, ControllerModel& model)
{
    for (Interface& port : interfaces) {
        if (port.client == client) {
            endStream(port, model, "the host closed the bridge");
            port = Interface{};
        }
    }
}

// The end is traced only for a stream that was still running; an ended stream is dropped without a
// record.
void UsbBridge::endStream(Interface& port, ControllerModel& model, const std::string& why)
{
    if (port.stream && port.stream->running()) {
        model.dynamic.streaming = false;
        model.record(TraceEntry::Direction::Sent, {}, "usb dynamic stream ended: " + why);
    }
    port.stream.reset();
}

Bytes UsbBridge::list(const ControllerModel& model) const
{
    Bytes out;
    // While unplugged, the list is just a count of zero with no entries.
    if (model.faults.unplugged) {
        putU32(out, 0);
        return out;
    }
    putU32(out, static_cast<std::uint32_t>(interfaces.size()));
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const Interface& port = interfaces[i];
        // An interface counts as open only if its holder opened it in the current plug generation,
        // so one held across an unplug lists as free.
        const bool open = port.client >= 0 && port.plugGeneration == model.faults.plugGeneration;
        putU32(out, open ? 1 : 0);
        putU32(out, FT2232H);
        putU32(out, VendorProduct);
        putU32(out, static_cast<std::uint32_t>(0x11 + i));
        char serial[16] = {};
        // The serial is the first 14 characters of the identity followed by 'A' or 'B'. snprintf
        // ends it with a NUL, and the zeroed array pads it to the full 16 bytes.
        std::snprintf(serial, sizeof serial, "%.14s%c", model.spec().identity.c_str(), i == 0 ? 'A' : 'B');
        out.insert(out.end(), serial, serial + sizeof serial);
        char description[64] = {};
        std::snprintf(description, sizeof description, "%.61s %c", model.spec().usbDescription.c_str(),
                      i == 0 ? 'A' : 'B');
        out.insert(out.end(), description, description + sizeof description);
    }
    return out;
}

Bytes UsbBridge::serve(int client, std::uint8_t op, const Bytes& payload, ControllerModel& model,
                       Clock::time_point now)
{
    // Payload sizes must match exactly; a longer payload is as invalid as a shorter one.
    auto needs = [&](std::size_t size) { return payload.size() == size; };
    if (op == OpList) {
        return answer(Ok, list(model));
    }
    if (op == OpOpen) {
        if (!needs(4)) {
            return answer(InvalidParameter);
        }
        const std::uint32_t index = getU32(payload, 0);
        if (model.faults.unplugged || index >= interfaces.size()) {
            return answer(DeviceNotFound);
        }
        Interface& port = interfaces[index];
        const bool taken = port.client >= 0 && port.plugGeneration == model.faults.plugGeneration;
        // An open fails if the interface is held in this generation or if the client already holds
        // any interface, stale ones included.
        if (taken || std::any_of(interfaces.begin(), interfaces.end(), [&](const Interface& p) {
                return p.client == client;
            })) {
            return answer(DeviceNotOpened);
        }
        // The interface starts from defaults so that nothing from a stale earlier holder carries
        // over.
        port = Interface{};
        port.client = client;
        port.plugGeneration = model.faults.plugGeneration;
        model.record(TraceEntry::Direction::Received, {}, describe("open interface", index));
        return answer(Ok);
    }
    // Before any other request is handled, streams on stale interfaces are ended, so the dynamic
    // status stops reporting a stream the host can no longer poll.
    for (Interface& p : interfaces) {
        if (p.stream && (model.faults.unplugged || p.plugGeneration != model.faults.plugGeneration)) {
            endStream(p, model, "the bridge was unplugged");
        }
    }
    // A client that still has a stale interface gets IoError, while one that never opened any gets
    // InvalidHandle. A close on a stale handle still frees the interface.
    const bool holdsOne = std::any_of(interfaces.begin(), interfaces.end(),
                                      [&](const Interface& p) { return p.client == client; });
    Interface* port = held(client, model);
    if (port == nullptr) {
        if (op == OpClose) {
            release(client, model);
        }
        // A device that vanished fails every call on the handles it had.
        return answer(holdsOne ? IoError : InvalidHandle);
    }
    // Only the first interface talks to the controller. Writes to the second are parsed in MPSSE
    // mode but reach nothing, and its clock-ins read zeros.
    const bool carriesController = port == &interfaces[0];
    switch (op) {
    case OpClose:
        model.record(TraceEntry::Direction::Received, {}, "usb close");
        release(client, model);
        return answer(Ok);
    case OpReset: {
        // A reset keeps the holder and plug generation and clears everything else, including bit
        // mode, line settings, buffers and the stream.
        const int holder = port->client;
        const std::uint64_t generation = port->plugGeneration;
        endStream(*port, model, "the bridge was reset");
        *port = Interface{};
        port->client = holder;
        port->plugGeneration = generation;
        model.record(TraceEntry::Direction::Received, {}, "usb reset");
        return answer(Ok);
    }
    case OpSetBitMode:
        // Only mode 0 (serial) and mode 2 (MPSSE) are accepted, and payload[0] is not looked at.
        // Switching clears half-parsed input so bytes meant for one mode are not read in the
        // other.
        if (!needs(2) || (payload[1] != 0 && payload[1] != 2)) {
            return answer(InvalidParameter);
        }
        port->bitMode = payload[1];
        port->serialIn.clear();
        port->opcodes.clear();
        port->clockedOut.clear();
        port->clockIn.clear();
        model.record(TraceEntry::Direction::Received, {}, describe("bit mode", payload[1]));
        return answer(Ok);
    case OpSetTimeouts:
        // These settings are checked only for size and have no effect.
        return answer(needs(8) ? Ok : InvalidParameter);
    case OpSetFlowControl:
        return answer(needs(4) ? Ok : InvalidParameter);
    case OpSetChars:
        return answer(needs(4) ? Ok : InvalidParameter);
    case OpSetBaudRate:
        // A zero baud rate is rejected. Any other value is stored, but serial bytes reach the
        // controller only at 460800.
        if (!needs(4) || getU32(payload, 0) == 0) {
            return answer(InvalidParameter);
        }
        port->baud = getU32(payload, 0);
        model.record(TraceEntry::Direction::Received, {}, describe("baud rate", port->baud));
        return answer(Ok);
    case OpSetDataCharacteristics:
        if (!needs(3)) {
            return answer(InvalidParameter);
        }
        port->bits = payload[0];
        port->stopBits = payload[1];
        port->parity = payload[2];
        return answer(Ok);
    case OpPurge:
        if (!needs(4)) {
            return answer(InvalidParameter);
        }
        // Bit 1 clears what the host has not read yet; bit 2 clears input still being assembled.
        // clockIn, the answer waiting to be clocked in, stays.
        if (getU32(payload, 0) & 1) {
            port->rx.clear();
        }
        if (getU32(payload, 0) & 2) {
            port->serialIn.clear();
            port->opcodes.clear();
            port->clockedOut.clear();
        }
        return answer(Ok);
    case OpGetStatus: {
        Bytes out;
        // The receive count followed by two zeros.
        putU32(out, static_cast<std::uint32_t>(port->rx.size()));
        putU32(out, 0);  // every write has left by the time it is answered
        putU32(out, 0);
        return answer(Ok, out);
    }
    case OpGetQueueStatus: {
        Bytes out;
        putU32(out, static_cast<std::uint32_t>(port->rx.size()));
        return answer(Ok, out);
    }
    case OpWrite: {
        // The answer always reports the whole payload as written, even when write() drops the
        // bytes.
        write(*port, carriesController, payload, model, now);
        Bytes out;
        putU32(out, static_cast<std::uint32_t>(payload.size()));
        return answer(Ok, out);
    }
    case OpRead: {
        if (!needs(8)) {
            return answer(InvalidParameter);
        }
        // Everything the controller will send for what the host wrote is
        // here already: a read that finds fewer bytes would only wait out
        // its time limit for nothing, so it returns at once.
        std::size_t take = std::min<std::size_t>(getU32(payload, 0), port->rx.size());
        std::string note;
        // The short-read fault is used once, and only on a read that would otherwise return more
        // bytes than it allows.
        if (model.faults.shortRead && take > *model.faults.shortRead) {
            take = *model.faults.shortRead;
            model.faults.shortRead.reset();
            port->rx.clear();  // the rest is lost on the way
            note = "usb read cut short to " + std::to_string(take) + " bytes";
            model.record(TraceEntry::Direction::Sent, {}, note);
        }
        const Bytes out(port->rx.begin(), port->rx.begin() + static_cast<std::ptrdiff_t>(take));
        port->rx.erase(port->rx.begin(), port->rx.begin() + static_cast<std::ptrdiff_t>(std::min(take, port->rx.size())));
        return answer(Ok, out);
    }
    default:
        return answer(InvalidParameter);
    }
}

void UsbBridge::write(Interface& port, bool carriesController, const Bytes& bytes, ControllerModel& model,
                      Clock::time_point now)
{
    // Mode 2 parses the bytes as MPSSE opcodes on either interface; otherwise only the controller
    // interface uses them.
    if (port.bitMode == 2) {
        port.opcodes.insert(port.opcodes.end(), bytes.begin(), bytes.end());
        mpsseInput(port, carriesController, model, now);
        return;
    }
    // Serial bytes written to the second interface are discarded without a trace entry.
    if (!carriesController) {
        return;
    }
    // The controller's serial side runs at 460800 baud, 8N1: at any other
    // line setting its bytes are noise to it.
    if (port.baud != ControllerBaud || port.bits != 8 || port.stopBits != 0 || port.parity != 0) {
        model.record(TraceEntry::Direction::Received, bytes, "usb serial bytes at the wrong line settings, lost");
        return;
    }
    port.serialIn.insert(port.serialIn.end(), bytes.begin(), bytes.end());
    serialInput(port, model, now);
}

void UsbBridge::serialInput(Interface& port, ControllerModel& model, Clock::time_point now)
{
    // Only 'B' or 'I' followed by two zero bytes is a request. Any other leading byte is skipped
    // one at a time, so "x I 0 0" traces the x and then serves the I. Fewer than three bytes wait
    // for the next write.
    while (port.serialIn.size() >= 3) {
        const bool known = (port.serialIn[0] == 'B' || port.serialIn[0] == 'I') && port.serialIn[1] == 0 &&
                           port.serialIn[2] == 0;
        if (!known) {
            model.record(TraceEntry::Direction::Received, Bytes{port.serialIn[0]}, "usb serial byte skipped");
            port.serialIn.erase(port.serialIn.begin());
            continue;
        }
        const Bytes request(port.serialIn.begin(), port.serialIn.begin() + 3);
        port.serialIn.erase(port.serialIn.begin(), port.serialIn.begin() + 3);
        // Each request's answer is appended to rx whole, before the host reads it.
        Exchange ex = model.handle(request, now);
        model.record(TraceEntry::Direction::Received, request, "serial " + ex.note);
        model.record(TraceEntry::Direction::Sent, ex.bytes, "serial " + ex.note);
        port.rx.insert(port.rx.end(), ex.bytes.begin(), ex.bytes.end());
    }
}

void UsbBridge::mpsseInput(Interface& port, bool carriesController, ControllerModel& model, Clock::time_point now)
{
    while (!port.opcodes.empty()) {
        const std::size_t length = opcodeLength(port.opcodes);
        // A clock-out whose count or data has not all arrived stays buffered until a later write
        // completes it.
        if (length == 0 || port.opcodes.size() < length) {
            return;
        }
        const Bytes op(port.opcodes.begin(), port.opcodes.begin() + static_cast<std::ptrdiff_t>(length));
        port.opcodes.erase(port.opcodes.begin(), port.opcodes.begin() + static_cast<std::ptrdiff_t>(length));
        switch (op[0]) {
        case ClockBytesOut:
            if (carriesController) {
                // Only the data bytes after the 3-byte header are kept; the second interface drops
                // them.
                port.clockedOut.insert(port.clockedOut.end(), op.begin() + 3, op.end());
                controllerInput(port, model, now);
            }
            break;
        case ClockBytesIn: {
            // The count means count+1 bytes, so 13 00 clocks in 20 bytes. Any part not covered by
            // the waiting answer is read as zeros.
            const std::size_t n = (static_cast<std::size_t>(op[1]) | static_cast<std::size_t>(op[2]) << 8) + 1;
            // An idle data line reads as zeros.
            Bytes in(n, 0);
            const std::size_t have = carriesController ? std::min(n, port.clockIn.size()) : 0;
            std::copy_n(port.clockIn.begin(), have, in.begin());
            port.clockIn.erase(port.clockIn.begin(), port.clockIn.begin() + static_cast<std::ptrdiff_t>(have));
            port.rx.insert(port.rx.end(), in.begin(), in.end());
            break;
        }
        // These opcodes change only pins, clocking or flushing on real hardware and leave nothing
        // to emulate here.
        case 0x80: case 0x82: case 0x86:  // pins and clock divisor
        case 0x84: case 0x85:             // loopback on, off
        case 0x87: case 0x88:             // send immediate, wait for the ready line (always high here)
        case 0x8A: case 0x8B:             // divide-by-5 off, on
        case 0x8C: case 0x8D: case 0x97:  // clocking options
            break;
        default:
            // The MPSSE engine answers an opcode it does not know with 0xFA
            // and the opcode.
            port.rx.push_back(BadCommandEcho);
            port.rx.push_back(op[0]);
            break;
        }
    }
}

void UsbBridge::controllerInput(Interface& port, ControllerModel& model, Clock::time_point now)
{
    // A module command whose payload is longer than 15 bytes takes at least one extra block: a
    // payload of 20 needs 20 + max(20, 5) = 40 bytes before it is handled.
    while (port.clockedOut.size() >= Block) {
        std::size_t length = Block;
        if (port.clockedOut[0] == BlockModuleCommand && port.clockedOut[1] > PayloadInBlock) {
            length += std::max<std::size_t>(Block, port.clockedOut[1] - PayloadInBlock);
        }
        if (port.clockedOut.size() < length) {
            return;
        }
        const Bytes command(port.clockedOut.begin(), port.clockedOut.begin() + static_cast<std::ptrdiff_t>(length));
        port.clockedOut.erase(port.clockedOut.begin(), port.clockedOut.begin() + static_cast<std::ptrdiff_t>(length));
        // Each command's answer replaces clockIn, so any part of an earlier answer not yet clocked
        // in is lost.
        port.clockIn = command[0] == BlockModuleCommand ? moduleCommand(command, model, now)
                                                        : controllerCommand(port, command, model, now);
    }
}

Bytes UsbBridge::moduleCommand(const Bytes& command, ControllerModel& model, Clock::time_point now)
{
    // Block layout: [1] is the payload length, [2..3] the reply length (big-endian), and the
    // payload starts at [5]; bytes past 15 continue from offset 20.
    const std::size_t payloadLength = command[1];
    const int replyLength = command[2] << 8 | command[3];
    Bytes payload(command.begin() + 5, command.begin() + 5 + static_cast<std::ptrdiff_t>(std::min(payloadLength, PayloadInBlock)));
    if (payloadLength > PayloadInBlock) {
        payload.insert(payload.end(), command.begin() + Block,
                       command.begin() + static_cast<std::ptrdiff_t>(Block + payloadLength - PayloadInBlock));
    }
    // The serial controller's request forms carry the module command over
    // the same bus: a reply length of 0 is a broadcast, 0xFFFF leaves the
    // length to the module.
    Bytes request;
    if (replyLength == 0) {
        request = {0x00, static_cast<std::uint8_t>(payloadLength)};
    } else if (replyLength == 0xFFFF) {
        request = {0x0E, static_cast<std::uint8_t>(payloadLength)};
    } else {
        // A fixed reply length travels on in the same big-endian byte order.
        request = {0x20, command[2], command[3], static_cast<std::uint8_t>(payloadLength)};
    }
    request.insert(request.end(), payload.begin(), payload.end());
    Exchange ex = model.handle(request, now);
    if (ex.awaitsNotify) {
        // Nothing waits on the USB bridge: a notify nobody has answered yet
        // answers at once that nobody did.
        ex = *model.completeNotify(ex, true);
    }
    model.record(TraceEntry::Direction::Received, command, "usb " + ex.note);
    Bytes out;
    if (!ex.answers) {
        out = usbAnswer(0, {}, Block);
    } else {
        // The serial answer starts with a status byte and a 2- or 3-byte header; the status moves
        // into the USB header and the rest becomes the data.
        const std::size_t header = ex.longHeader ? 3 : 2;
        const Bytes data(ex.bytes.begin() + static_cast<std::ptrdiff_t>(header), ex.bytes.end());
        // Data longer than 13 bytes takes extra blocks: 30 bytes give 20 + max(20, 17) = 40, so
        // the 37 bytes used are padded to 40.
        const std::size_t total = data.size() > DataInBlock ? Block + std::max(Block, data.size() - DataInBlock) : Block;
        out = usbAnswer(ex.bytes[0], data, total);
    }
    model.record(TraceEntry::Direction::Sent, out, "usb " + ex.note);
    return out;
}

Bytes UsbBridge::startDynamic(Interface& port, const Bytes& command, ControllerModel& model, Clock::time_point now)
{
    // The acknowledgement is the same empty block whether or not a stream starts; only the trace
    // note tells the cases apart.
    const Bytes out = usbAnswer(0, {}, Block);
    std::string note;
    const auto start = parseUsbDynamicStart(command);
    if (model.spec().versionWord < StreamingVersion) {
        note = "start dynamic ignored: version " + std::to_string(model.spec().versionWord) + " does not stream";
    } else if (!start) {
        note = "start dynamic ignored: not a master start (0x01)";
    } else {
        // A new start replaces any stream on this interface, and the replaced one is traced as
        // ended.
        endStream(port, model, "a new start");
        port.stream = std::make_unique<UsbDynamicStream>(*start, model.busSpeed(), now);
        // The dynamic status counters restart with each stream, so they describe only the latest
        // one.
        DynamicStreamStatus& status = model.dynamic;
        status.streaming = true;
        ++status.streamsStarted;
        status.moduleCount = start->moduleCount;
        status.interval = dynamicInterval(*start, model.busSpeed());
        status.packetsSent = 0;
        status.emptyPacketsSent = 0;
        status.samplesSent = 0;
        status.lastEndStatus = 0;
        note = "start dynamic, " + std::to_string(start->moduleCount) + " modules, rate " +
               std::to_string(start->rate) + ", interval " + std::to_string(start->intervalMicros) + " us";
    }
    model.record(TraceEntry::Direction::Received, command, "usb " + note);
    model.record(TraceEntry::Direction::Sent, out, "usb " + note);
    return out;
}

Bytes UsbBridge::controllerCommand(Interface& port, const Bytes& command, ControllerModel& model,
                                   Clock::time_point now)
{
    // The CRC flag is masked off, so polls with and without it take this path.
    if ((command[0] & ~usbDynamic::PollCrcFlag) == usbDynamic::PollCode) {
        model.record(TraceEntry::Direction::Received, command, "usb dynamic poll");
        if (!port.stream) {
            model.record(TraceEntry::Direction::Sent, {}, "usb dynamic poll without a stream: an empty answer");
            // A poll without a stream gets an all-zero answer of the full size.
            return Bytes(usbDynamic::AnswerSize, 0);
        }
        Bytes out = port.stream->answerPoll(command, model, now);
        // The header only: whole answers would crowd the trace out.
        model.record(TraceEntry::Direction::Sent, Bytes(out.begin(), out.begin() + dynamicPacket::HeaderSize),
                     "usb dynamic packet");
        return out;
    }
    if (command[0] == BlockStartDynamic) {
        return startDynamic(port, command, model, now);
    }
    Bytes out;
    std::string note;
    switch (command[0]) {
    case BlockIdentify:
    case BlockGetInfo: {
        // Identify and get-info reuse the serial 'I' and 'B' requests. The first three bytes of
        // their answer are dropped, and the rest is padded to 40 and 47 bytes.
        const Exchange ex = model.handle({command[0] == BlockIdentify ? std::uint8_t('I') : std::uint8_t('B'), 0, 0}, now);
        // The record without the serial header and echo byte.
        const Bytes record(ex.bytes.begin() + 3, ex.bytes.end());
        out = usbAnswer(ex.bytes[0], record, command[0] == BlockIdentify ? 2 * Block : Block + 27);
        note = ex.note;
        break;
    }
    case BlockSpeed: {
        // Bytes 5 to 7 hold a 24-bit little-endian rate: 6C DC 02 is 187500 and maps to code 0. A
        // rate not listed passes -1 to switchBusSpeed.
        const std::uint32_t rate = command[5] | command[6] << 8 | command[7] << 16;
        const int code = rate == 187500 ? 0 : rate == 1500000 ? 5 : rate == 2250000 ? 6 : -1;
        const Exchange ex = model.switchBusSpeed(code);
        out = usbAnswer(ex.bytes[0], {}, Block);
        note = ex.note + " (" + std::to_string(rate) + " bit/s)";
        break;
    }
    case BlockIdle:
        out = usbAnswer(0, {}, Block);
        note = "idle";
        break;
    case BlockStopDynamic:
        out = usbAnswer(0, {}, Block);
        note = "stop dynamic";
        // The stop is acknowledged even when no stream is running.
        if (port.stream) {
            port.stream->stop(model, now);
        }
        break;
    default:
        // The answer stays empty, so clockIn is emptied and the next clock-in reads zeros.
        note = "unknown controller block, no answer";
        break;
    }
    model.record(TraceEntry::Direction::Received, command, "usb " + note);
    // Only non-empty answers are traced as sent.
    if (!out.empty()) {
        model.record(TraceEntry::Direction::Sent, out, "usb " + note);
    }
    return out;
}

}  // namespace kyraxsim::detail
