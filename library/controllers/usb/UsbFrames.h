// Module commands and the controller identify and get-info on the USB
// interface controller. The bridge runs in MPSSE mode: every exchange is a
// string of opcodes, and data moves in 20-byte blocks.
//   0x88             wait until the controller's ready line is high
//   0x10 lo hi       clock lo|hi<<8 + 1 bytes out
//   0x24 lo hi       clock lo|hi<<8 + 1 bytes in
//   0x87             send what was clocked in at once
#pragma once

#include "ControllerRecords.h"
#include "ModuleCommand.h"
#include "usb/FtdiDevice.h"

namespace KyraxLibrary::usb {

// Sends a module command: the first 15 payload bytes go in the command
// block, the rest in a second transfer of at least 20 bytes. A broadcast is
// followed by one block read that is discarded. Commands that cannot be
// framed (payload not 1 to 255 bytes, reply length out of range) send nothing.
void SendModuleCommand(FtdiDevice& device, const ModuleCommand& command);

// Reads a module answer: one 20-byte block with length, status and the first
// 13 data bytes, then the rest when the answer is longer. A short block or a
// short remainder gives Status 255, Length 0.
ModuleCommandReply GetModuleCommandResponse(FtdiDevice& device);

// The controller's identity and information. A short answer gives Status 255.
ControllerIdentity IdentifyNetwork(FtdiDevice& device);
ControllerInfo GetInfoNetwork(FtdiDevice& device);

} // namespace KyraxLibrary::usb
