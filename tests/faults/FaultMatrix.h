// The fault matrix: every fault the simulator injects, on every transport,
// against every class of operation. Each cell either names what the library
// reports for the fault and how the network is brought back, or says in one
// word why the fault cannot reach that operation.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace KyraxFaults {

enum class Transport { Rs232, Ethernet, Wireless, Usb };

enum class Operation { ControllerCommand, ModuleCommand, Readburst, BufferedRead, DifferenceRead, DynamicStream };

enum class Fault {
    Drop,
    Truncate,
    Corrupt,
    WrongEcho,
    WrongChecksum,
    ControllerStatus,
    Delay,
    CloseMidExchange,
    RefuseConnection,
    SilentModule,
    DynamicEnd,
    DynamicEmpty,
    DynamicCode,
    ShortRead,
    Unplug,
    UsbCorrupt,
    UsbCrc,
};

// What the injected faults carry.
constexpr int InjectedControllerStatus = 0x11;
constexpr unsigned InjectedEndStatus = 0xE1;
constexpr unsigned InjectedReadingCode = 0x8000C4;
constexpr int InjectedCodeSamples = 5;
// Samples of each dynamic collection.
constexpr int CollectionSize = 200;

// How the network is made usable again once the fault is cleared.
enum class Recovery {
    None,      // the next exchange works as it is
    Reconnect, // the caller connects again (and finds the modules again)
};

// What an operation reported. `status` is the operation's own status result
// (0: success); an operation that throws reports -1 and the exception's text.
struct Outcome {
    int status = 0;
    std::string text;
    int readings = 0; // dynamic: samples collected
    int flagged = 0;   // dynamic: readings that carry an error
    int flagError = 0; // dynamic: the error of the first such reading
};

struct Expectation {
    int status = 0;
    // A piece of the exception's text (empty: none expected).
    std::string text;
    Recovery recovery = Recovery::None;
    // Dynamic: the error the faulted module's readings carry (0: every
    // reading is clean).
    int flagError = 0;
    int flaggedReadings = 0; // how many readings carry it
    // Dynamic: which of the collection's readings the faulted run keeps.
    enum class Kept { Any, Some, All };
    Kept readings = Kept::Any;
};

struct Cell {
    Fault fault;
    Transport transport;
    Operation operation;
    bool applicable = false;
    std::string notApplicable; // one word: why the fault cannot reach the operation
    Expectation expect;
};

const char* name(Fault fault);
const char* name(Transport transport);
const char* name(Operation operation);

// Every cell, applicable or not, in fault, transport, operation order.
const std::vector<Cell>& matrix();
std::vector<Cell> applicableCells();

inline void PrintTo(const Cell& cell, std::ostream* out)
{
    *out << name(cell.fault) << '_' << name(cell.transport) << '_' << name(cell.operation);
}

} // namespace KyraxFaults
