// A serial port in raw mode with the interface controller's line settings;
// reads and writes wait with poll and a deadline.
#pragma once

#include "detail/ByteStream.h"

#include <chrono>
#include <string>
#include <vector>

namespace KyraxLibrary::detail {

class SerialPort : public ByteStream {
public:
    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens `path` at `baudRate` (unknown rates give 115200), 8N1, no flow
    // control, raw, and flushes both queues. Returns false when the port
    // cannot be opened or configured.
    bool Open(const std::string& path, int baudRate);
    void Close();
    bool IsOpen() const { return fd >= 0; }

    // Writes every byte and waits until they have left the port.
    bool Write(const unsigned char* bytes, std::size_t count) override;
    // Each read gives the device at most ReadLimit to deliver all bytes.
    std::size_t Read(unsigned char* buffer, std::size_t count) override;
    // Discards everything received and not yet read.
    void Flush() override;
    // Whether bytes beyond what the reads asked for have arrived.
    bool HasUnreadInput() const { return receivedStart < received.size(); }

    static constexpr std::chrono::milliseconds ReadLimit{1000};
    // A write that cannot get its bytes into the port within this time fails
    // instead of blocking the caller for good.
    static constexpr std::chrono::milliseconds WriteLimit{1000};

private:
    std::size_t takeReceived(unsigned char* buffer, std::size_t count);

    int fd = -1;
    // False for a pseudo-terminal, whose output never waits in the port.
    bool hasTransmitter = true;
    // Bytes read from the port ahead of the caller: a reply's header and
    // data usually arrive together, and one read for both saves a poll and
    // a read per exchange.
    std::vector<unsigned char> received;
    std::size_t receivedStart = 0;
};

// The termios speed constant for a line rate; 115200 for any rate the
// controller does not run at.
unsigned int SerialSpeedFor(int baudRate);

} // namespace KyraxLibrary::detail
