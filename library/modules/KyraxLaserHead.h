// The laser head's own byte frames, carried through the 32-byte pipe of the
// module it hangs on. A frame starts with 0x7E, 0xF0 and ends in a checksum
// byte; the head answers in the same form.
#pragma once

#include "KyraxCommands.h"

#include <string>
#include <vector>

namespace KyraxLibrary {

struct NetworkConfiguration;

// The laser head's checksum of a frame of `length` bytes: the 8-bit sum of
// bytes 1 to length - 2 (the start byte and the checksum byte left out),
// inverted. 0xFF for a frame shorter than 2 bytes.
unsigned char MtiCheckSum(const unsigned char* bytes, int length);

// Sends `frame` to the head behind the module at `address`, waits `delayMs`
// (when positive) for the head to answer, and returns the first
// `answerLength` bytes (0 to 32) of the module's pipe. Holds the network's
// exchange throughout, so no other command reaches the pipe in between.
// Throws std::runtime_error "Send error communicating with the laser." or
// "Receive error communicating with the laser." when the module does not
// take the frame or give the answer.
std::vector<unsigned char> SendLaserCommand(NetworkConfiguration* configuration, int address,
                                            const unsigned char* frame, int frameLength, int answerLength,
                                            int delayMs);

// Sends a text to the head the same way. Status is 255 until a command ran,
// then the status of the first command that failed (0 when both worked);
// Text is the pipe's answer up to its first zero byte.
KyraxStatusText SendLaserCommand(NetworkConfiguration* configuration, int address, std::string text, int delayMs);

} // namespace KyraxLibrary
