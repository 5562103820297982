// The RFCOMM channel of a Bluetooth device from the service records that
// `sdptool browse --xml` prints.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace KyraxRegistration {

// The channel, or -1 when no record names one. The first line of the output
// is not XML and is dropped; the rest is parsed without network access or
// entity substitution.
int rfcommChannelFromSdpXml(const std::string& sdptoolOutput);

// Runs `sdptool browse --xml ADDRESS` and parses its output; -1 when the
// program is missing, fails or does not finish within `limit`.
int findRfcommChannel(const std::string& bluetoothAddress,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

// Standard output of a program, or nothing when it cannot start or does not
// finish within `limit` (it is killed then).
struct ProgramOutput {
    bool finished = false;
    int exitStatus = -1;
    std::string out;
};
ProgramOutput runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

} // namespace KyraxRegistration
