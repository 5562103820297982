// Module command frames and answers on serial and socket interface
// controllers (RS232, Ethernet, wireless).
#pragma once

#include "ModuleCommand.h"
#include "detail/ByteStream.h"

#include <vector>

namespace KyraxLibrary::detail {

// The request frame of a module command; empty when the command cannot be
// framed (unknown type, payload not 1 to 255 bytes, reply length out of
// range), in which case nothing is sent.
std::vector<unsigned char> EncodeStreamRequest(const ModuleCommand& command);

// How an answer read ended, beyond the record itself: the frame layer needs
// to know whether the header arrived before it reads a trailer.
struct StreamReplyOutcome {
    ModuleCommandReply Reply;
    bool HeaderArrived = false;
};

// Reads the controller header (status, length; 3 bytes with longHeader, the
// length big-endian) and the module's answer. A missing header, a zero length,
// a short answer or a wrong echo give Status 255, Length 0.
StreamReplyOutcome ReadStreamReply(ByteStream& stream, unsigned char expectedEcho, bool longHeader);

} // namespace KyraxLibrary::detail
