// The host side of the simulated FTDI bridge protocol (simulator/README.md,
// "The simulated USB bridge"): one Unix stream connection per listing or per
// open interface, one framed request and one framed answer at a time.
#pragma once

#include "usb/FtdiDevice.h"

#include <chrono>
#include <string>
#include <vector>

namespace KyraxLibrary::usb::detail {

namespace bridge {
enum Request : unsigned char {
    List = 0x01,
    Open = 0x02,
    Close = 0x03,
    Reset = 0x04,
    SetBitMode = 0x05,
    SetTimeouts = 0x06,
    SetFlowControl = 0x07,
    SetBaudRate = 0x08,
    SetDataCharacteristics = 0x09,
    SetChars = 0x0A,
    Purge = 0x0B,
    GetStatus = 0x0C,
    GetQueueStatus = 0x0D,
    Write = 0x0E,
    Read = 0x0F,
};
// Size of one device entry in the answer to List.
constexpr std::size_t ListEntrySize = 96;
} // namespace bridge

class BridgeClient {
public:
    explicit BridgeClient(std::string socketPath);
    ~BridgeClient();
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    // Connects when not connected; false when the bridge cannot be reached.
    bool Connect();
    // Sends one request and waits for its answer until the deadline. A
    // bridge that is gone, silent or answers nonsense gives FtIoError, and
    // the connection is given up.
    FtStatus Exchange(unsigned char request, const std::vector<unsigned char>& payload,
                      std::vector<unsigned char>& answer, std::chrono::steady_clock::time_point deadline);
    void Disconnect();

private:
    bool sendAll(const std::vector<unsigned char>& bytes, std::chrono::steady_clock::time_point deadline);
    bool receive(unsigned char* buffer, std::size_t count, std::chrono::steady_clock::time_point deadline);

    std::string path;
    int fd = -1;
};

// The bridges of one simulator socket as a driver.
class SimulatedFtdiDriver : public FtdiDriver {
public:
    explicit SimulatedFtdiDriver(std::string socketPath);
    FtStatus CreateDeviceInfoList(std::uint32_t* count) override;
    FtStatus GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info) override;
    FtStatus Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device) override;

private:
    std::string path;
    std::vector<FtdiDeviceInfo> listed;
};

// Answers of a bridge that stops talking are not waited for longer than this
// beyond the request's own time limit.
constexpr std::chrono::milliseconds BridgeAnswerMargin{2000};

} // namespace KyraxLibrary::usb::detail
