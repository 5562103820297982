// A window on the module-command traffic of every network: a diagnostic
// observer that sees each request as it goes to a controller and each answer
// as it comes back, for tools that show the traffic (a verbose command line,
// a bus monitor) without touching the exchange itself.
#pragma once

#include "ModuleCommand.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace KyraxLibrary {

struct NetworkConfiguration;

enum class eFrameDirection : std::int32_t {
    Request = 0, // host to module, through the controller
    Reply = 1,   // module (or controller) answer to the host
};

struct KyraxFrame {
    // NetworkIndex of the network that exchanged the frame.
    int NetworkIndex = 0;
    eFrameDirection Direction = eFrameDirection::Request;
    // Requests: how the controller handles the command. Broadcast requests get
    // no reply frame.
    eCommandType CommandType = eCommandType::AddressedCommand;
    // Replies: 0 when the module's answer arrived, otherwise the controller's
    // status or 255 (Timeout).
    std::uint32_t Status = 0;
    // Requests: the command payload. Replies: the module's answer (empty when
    // none arrived).
    std::vector<unsigned char> Bytes;
};

// Called on the thread that exchanges the frame (the caller's, or a thread the
// library runs, such as the notify thread), while that network's exchange is
// in progress: it must be quick, must not send commands and must not call
// setFrameObserver.
using KyraxFrameObserver = std::function<void(const KyraxFrame&)>;

// Installs the one process-wide observer; an empty function removes it. When
// this returns, no call of the previous observer is still running, so whatever
// it refers to may go.
void setFrameObserver(KyraxFrameObserver observer);

// The exchange layer reports its traffic through these; they cost one atomic
// load while no observer is installed.
void TraceRequest(const NetworkConfiguration* config, const ModuleCommand& command);
void TraceReply(const NetworkConfiguration* config, const ModuleCommandReply& reply);

} // namespace KyraxLibrary
