// The record of one module command and of the answer a transport returns.
#pragma once

#include <cstdint>
#include <vector>

namespace KyraxLibrary {

// How the controller handles a module command. Values outside the three
// known ones can reach a transport (the field comes from callers); serial and
// socket transports then send nothing.
enum class eCommandType : std::uint32_t {
    AddressedCommand = 0,     // the module answers with ReplyLength bytes
    BroadcastCommand = 1,     // every module listens, none answers
    VariableReplyCommand = 2, // the module decides the answer length
};

struct ModuleCommand {
    eCommandType CommandType = eCommandType::AddressedCommand;
    // 1 to 255 bytes; the first is the command letter, the second as a rule
    // the module address.
    int PayloadLength = 0;
    // Answer bytes including the echoed command letter; 0 for broadcast and
    // variable-reply commands.
    int ReplyLength = 0;
    // Owned by the caller; must stay valid until the send returns.
    const unsigned char* Payload = nullptr;
};

struct ModuleCommandReply {
    // 0 when the controller delivered the module's answer; otherwise the
    // controller's status byte, or 255 (Timeout) when no complete or no
    // expected answer arrived.
    std::uint32_t Status = 255;
    // Number of bytes in Data; 0 on failure.
    std::uint32_t Length = 0;
    // The module's answer: the echoed command letter, or '!' and a module
    // error number. The record owns it.
    std::vector<unsigned char> Data;
};

} // namespace KyraxLibrary
