// The simulated FTDI FT2232H bridge in front of a USB interface controller,
// served on a Unix socket (the protocol is in simulator/README.md). Interface
// A carries the controller: as a serial port it answers the controller's
// get-info and identify, in MPSSE mode it takes the controller's 20-byte
// command blocks and clocks out its answers, the polled dynamic stream among
// them. Interface B has nothing behind it.
#pragma once

#include "Controller.h"
#include "UsbDynamicStream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kyraxsim::detail {

class UsbBridge {
public:
    // The framed answer to one framed request (op, payload) from the host
    // connection `client`. Runs under Core::mutex.
    Bytes serve(int client, std::uint8_t op, const Bytes& payload, ControllerModel& model, Clock::time_point now);
    // The host connection went away: whatever it held open is released, and
    // a dynamic stream it ran ends.
    void release(int client, ControllerModel& model);

    // Requests are an opcode byte and a 32-bit length; a longer payload
    // than this is not a bridge client.
    static constexpr std::uint32_t PayloadLimit = 1u << 20;

private:
    struct Interface {
        int client = -1;                 // the connection that holds it open
        std::uint64_t plugGeneration = 0;
        std::uint8_t bitMode = 0;        // 0: serial port, 2: MPSSE
        std::uint32_t baud = 9600;
        std::uint8_t bits = 8, stopBits = 0, parity = 0;
        Bytes rx;          // bytes waiting for the host
        Bytes serialIn;    // serial bytes not yet a request
        Bytes opcodes;     // MPSSE bytes not yet a whole opcode
        Bytes clockedOut;  // bytes clocked out to the controller, not yet a command
        Bytes clockIn;     // what the controller clocks out next
        std::unique_ptr<UsbDynamicStream> stream;  // while the controller streams
    };

    Bytes list(const ControllerModel& model) const;
    void write(Interface& port, bool carriesController, const Bytes& bytes, ControllerModel& model,
               Clock::time_point now);
    void serialInput(Interface& port, ControllerModel& model, Clock::time_point now);
    void mpsseInput(Interface& port, bool carriesController, ControllerModel& model, Clock::time_point now);
    void controllerInput(Interface& port, ControllerModel& model, Clock::time_point now);
    Bytes controllerCommand(Interface& port, const Bytes& command, ControllerModel& model, Clock::time_point now);
    Bytes startDynamic(Interface& port, const Bytes& command, ControllerModel& model, Clock::time_point now);
    // Ends a stream that is still running, for the reason given.
    static void endStream(Interface& port, ControllerModel& model, const std::string& why);
    Bytes moduleCommand(const Bytes& command, ControllerModel& model, Clock::time_point now);
    Interface* held(int client, const ControllerModel& model);

    std::array<Interface, 2> interfaces;
};

}  // namespace kyraxsim::detail
