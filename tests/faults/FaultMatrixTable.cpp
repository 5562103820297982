// The cells of the fault matrix: which faults reach which operations on
// which transports, and what the library answers each one with.
#include "FaultMatrix.h"

#include <optional>

namespace KyraxFaults {

namespace {

constexpr int Timeout = 255;
constexpr int Checksum = 253;
constexpr int CorruptPacket = 243;
constexpr int ModuleError = 0x2100;
// A module the controller got no answer from, in a readburst.
constexpr int ReadburstNoAnswer = 0x2109;

const Fault AllFaults[] = {Fault::Drop,          Fault::Truncate,         Fault::Corrupt,      Fault::WrongEcho,
                           Fault::WrongChecksum, Fault::ControllerStatus, Fault::Delay,        Fault::CloseMidExchange,
                           Fault::RefuseConnection, Fault::SilentModule,  Fault::DynamicEnd,   Fault::DynamicEmpty,
                           Fault::DynamicCode,   Fault::ShortRead,        Fault::Unplug,       Fault::UsbCorrupt,
                           Fault::UsbCrc};
const Transport AllTransports[] = {Transport::Rs232, Transport::Ethernet, Transport::Wireless, Transport::Usb};
const Operation AllOperations[] = {Operation::ControllerCommand, Operation::ModuleCommand,  Operation::Readburst,
                                   Operation::BufferedRead,      Operation::DifferenceRead, Operation::DynamicStream};

bool isStreamFault(Fault f)
{
    return f == Fault::DynamicEnd || f == Fault::DynamicEmpty || f == Fault::DynamicCode || f == Fault::UsbCorrupt ||
           f == Fault::UsbCrc;
}

bool isUsbFault(Fault f)
{
    return f == Fault::ShortRead || f == Fault::Unplug || f == Fault::UsbCorrupt || f == Fault::UsbCrc;
}

// Faults the controller applies to the bytes of its next answer.
bool isAnswerFault(Fault f)
{
    return f == Fault::Drop || f == Fault::Truncate || f == Fault::Corrupt || f == Fault::WrongEcho ||
           f == Fault::WrongChecksum || f == Fault::ControllerStatus || f == Fault::Delay ||
           f == Fault::CloseMidExchange;
}

// Why the fault cannot reach the operation on the transport, or nothing
// when it can.
std::optional<std::string> notApplicable(Fault f, Transport t, Operation o)
{
    if (isUsbFault(f) && t != Transport::Usb)
        return "usb-only";
    // The simulated bridge answers in whole blocks; its own faults (short
    // read, unplug) stand for these.
    if (t == Transport::Usb && isAnswerFault(f))
        return "blockwise";
    if (o == Operation::DynamicStream && (t == Transport::Rs232 || t == Transport::Wireless))
        return "unstreamed"; // the controller refuses dynamic collections
    if (o == Operation::DynamicStream && isAnswerFault(f))
        return "unanswered"; // stream packets are no answers; the fault waits for one
    if (isStreamFault(f) && o != Operation::DynamicStream)
        return "stream-only";
    if (f == Fault::RefuseConnection) {
        if (t == Transport::Rs232 || t == Transport::Usb)
            return "listenerless";
        if (o != Operation::ControllerCommand)
            return "connect-only";
    }
    if (f == Fault::WrongChecksum && o != Operation::ModuleCommand && o != Operation::BufferedRead)
        return "checksumless";
    if (f == Fault::SilentModule && o == Operation::ControllerCommand)
        return "controller"; // the controller itself still answers
    return std::nullopt;
}

Expectation status(int code, Recovery recovery = Recovery::None)
{
    Expectation e;
    e.status = code;
    e.recovery = recovery;
    return e;
}

Expectation kept(Expectation e, Expectation::Kept readings)
{
    e.readings = readings;
    return e;
}

Expectation flagged(Expectation e, int error, int readings)
{
    e.flagError = error;
    e.flaggedReadings = readings;
    return e;
}

Expectation thrown(std::string text, Recovery recovery = Recovery::None)
{
    Expectation e;
    e.status = -1;
    e.text = std::move(text);
    e.recovery = recovery;
    return e;
}

// A buffered stop reads every module and reports each one it could not
// read in full, in one exception.
constexpr const char* BufferedTimeout = "Read Buffered Error: Timeout Reading Module K3DP000001";
constexpr const char* BufferedError = "Read Buffered Error: ";

// What an operation makes of an answer that never arrives whole.
Expectation noAnswer(Operation o, Recovery recovery = Recovery::None)
{
    return o == Operation::BufferedRead ? thrown(BufferedTimeout, recovery) : status(Timeout, recovery);
}

// The same fault meets every transport it reaches alike.
Expectation expectation(Fault f, Operation o)
{
    switch (f) {
    case Fault::Corrupt:
        // The corrupted byte is the answer's length: a module answer read by
        // it comes out short or waits for bytes that never come. Controller
        // answers have a fixed length and the host does not use that byte.
        if (o == Operation::ControllerCommand)
            return status(0);
        return noAnswer(o);
    case Fault::Drop:
    case Fault::Truncate:
    case Fault::Delay:
    case Fault::CloseMidExchange:
        return noAnswer(o);
    case Fault::WrongEcho:
        // Controller commands carry no echo the host checks; their fields
        // are intact.
        if (o == Operation::ControllerCommand)
            return status(0);
        return noAnswer(o);
    case Fault::WrongChecksum:
        return o == Operation::BufferedRead ? thrown(BufferedError) : status(Checksum);
    case Fault::ControllerStatus:
        // The controller's status is passed on as it came.
        return o == Operation::BufferedRead ? thrown(BufferedError) : status(InjectedControllerStatus);
    case Fault::RefuseConnection:
        return thrown("Unable to connect to ethim", Recovery::Reconnect);
    case Fault::SilentModule:
        // The controller fills in a Timeout for each of the silent module's
        // samples; the other module's readings are clean.
        if (o == Operation::DynamicStream)
            return flagged(kept(status(0), Expectation::Kept::All), Timeout, CollectionSize);
        if (o == Operation::Readburst)
            return status(ReadburstNoAnswer); // in the silent module's own result
        return noAnswer(o);
    case Fault::DynamicEnd:
        return kept(status(int(InjectedEndStatus)), Expectation::Kept::Some);
    case Fault::DynamicEmpty:
        return kept(status(0), Expectation::Kept::All); // empty packets carry nothing to lose
    case Fault::DynamicCode:
        // The code's low byte is the module's error; only the samples it
        // was sent in carry it.
        return flagged(kept(status(0), Expectation::Kept::All), ModuleError | (InjectedReadingCode & 0xFF),
                       InjectedCodeSamples);
    case Fault::UsbCorrupt:
        // Packets carry a CRC on this firmware: the damaged one is polled
        // again and nothing is lost.
        return kept(status(0), Expectation::Kept::All);
    case Fault::UsbCrc:
        // A packet that stays damaged through its polls ends the collection.
        return status(CorruptPacket);
    case Fault::ShortRead:
        // The buffered and difference stops begin with a broadcast whose
        // answer block the host reads and discards, so the short read costs
        // nothing there; the stream comes through whole as well.
        if (o == Operation::BufferedRead || o == Operation::DifferenceRead)
            return status(0);
        if (o == Operation::DynamicStream)
            return kept(status(0), Expectation::Kept::All);
        return status(Timeout);
    case Fault::Unplug:
        return noAnswer(o, Recovery::Reconnect);
    }
    return noAnswer(o);
}

} // namespace

const char* name(Fault fault)
{
    switch (fault) {
    case Fault::Drop: return "Drop";
    case Fault::Truncate: return "Truncate";
    case Fault::Corrupt: return "Corrupt";
    case Fault::WrongEcho: return "WrongEcho";
    case Fault::WrongChecksum: return "WrongChecksum";
    case Fault::ControllerStatus: return "ControllerStatus";
    case Fault::Delay: return "Delay";
    case Fault::CloseMidExchange: return "CloseMidExchange";
    case Fault::RefuseConnection: return "RefuseConnection";
    case Fault::SilentModule: return "SilentModule";
    case Fault::DynamicEnd: return "DynamicEnd";
    case Fault::DynamicEmpty: return "DynamicEmpty";
    case Fault::DynamicCode: return "DynamicCode";
    case Fault::ShortRead: return "ShortRead";
    case Fault::Unplug: return "Unplug";
    case Fault::UsbCorrupt: return "UsbCorrupt";
    case Fault::UsbCrc: return "UsbCrc";
    }
    return "?";
}

const char* name(Transport transport)
{
    switch (transport) {
    case Transport::Rs232: return "Rs232";
    case Transport::Ethernet: return "Ethernet";
    case Transport::Wireless: return "Wireless";
    case Transport::Usb: return "Usb";
    }
    return "?";
}

const char* name(Operation operation)
{
    switch (operation) {
    case Operation::ControllerCommand: return "ControllerCommand";
    case Operation::ModuleCommand: return "ModuleCommand";
    case Operation::Readburst: return "Readburst";
    case Operation::BufferedRead: return "BufferedRead";
    case Operation::DifferenceRead: return "DifferenceRead";
    case Operation::DynamicStream: return "DynamicStream";
    }
    return "?";
}

const std::vector<Cell>& matrix()
{
    static const std::vector<Cell> cells = [] {
        std::vector<Cell> all;
        for (Fault f : AllFaults)
            for (Transport t : AllTransports)
                for (Operation o : AllOperations) {
                    Cell cell{f, t, o, false, "", Expectation{}};
                    if (std::optional<std::string> why = notApplicable(f, t, o))
                        cell.notApplicable = *why;
                    else {
                        cell.applicable = true;
                        cell.expect = expectation(f, o);
                    }
                    all.push_back(cell);
                }
        return all;
    }();
    return cells;
}

std::vector<Cell> applicableCells()
{
    std::vector<Cell> cells;
    for (const Cell& cell : matrix())
        if (cell.applicable)
            cells.push_back(cell);
    return cells;
}

} // namespace KyraxFaults
