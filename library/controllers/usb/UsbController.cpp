/*
 * Drives the bridge and the controller behind it in two phases. ResetupDevice opens the bridge as
 * a serial port, so that GetModuleTypeController can send its get-info request and read the
 * 43-byte answer. SetupSPI then resets the same device into MPSSE mode. After that, the speed,
 * idle and stop commands each travel as one 20-byte block wrapped in clock-out and clock-in
 * opcodes. The set-up functions return the status of the first bridge call that failed. All settle
 * times come from a UsbWaits, so UsbWaits::None removes them, while the polling loops still sleep
 * at least 1 ms per step.
 */
#include "usb/UsbController.h"
#include "KyraxProblemReport.h"

#include "NetworkConfiguration.h"

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace KyraxLibrary::usb {

namespace {

using Clock = std::chrono::steady_clock;

// Rate for the serial phase; SetRS232BaudRate sets it after turning flow control off.
constexpr std::uint32_t ControllerBaud = 460800;
constexpr std::size_t Block = 20;
// Size of the serial get-info answer; a shorter read makes GetModuleTypeController return an empty
// type.
constexpr std::size_t SerialGetInfoAnswer = 43;
// Fewer answer bytes than this carry no status.
constexpr std::uint32_t StatusBytes = 6;

constexpr unsigned char SpeedCode = 0x04;
constexpr unsigned char IdleCode = 0x06;
constexpr unsigned char StopDynamicCode = 0x0A;

void pause(std::chrono::milliseconds wait)
{
    // Zero or negative waits skip the sleep entirely, which is how UsbWaits::None removes every
    // settle time.
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
}

FtStatus writeAll(FtdiDevice& device, const std::vector<unsigned char>& bytes)
{
    std::uint32_t written = 0;
    const FtStatus status = device.Write(bytes.data(), std::uint32_t(bytes.size()), &written);
    if (status != FtOk)
        return status;
    // A write that succeeds but moves fewer bytes than it was given becomes FtIoError.
    return written == bytes.size() ? FtOk : FtIoError;
}

// Waits in steps until the bridge has sent everything it was given, at
// most until the deadline.
FtStatus waitTransmitted(FtdiDevice& device, std::chrono::milliseconds step, Clock::time_point deadline)
{
    // The status is read before the deadline is checked, so even a deadline that has already
    // passed gets one look at the transmit queue.
    for (;;) {
        std::uint32_t rx = 0, tx = 0, events = 0;
        const FtStatus status = device.GetStatus(&rx, &tx, &events);
        if (status != FtOk)
            return status;
        if (tx == 0)
            return FtOk;
        if (Clock::now() >= deadline)
            return FtIoError;
        // The 1 ms floor keeps a zero step from turning this loop into a busy spin.
        pause(std::max(step, std::chrono::milliseconds(1)));
    }
}

// A controller command: the 20-byte block clocked out, 20 answer bytes
// clocked in. Returns how many answer bytes arrived.
std::uint32_t controllerCommand(FtdiDevice& device, const std::array<unsigned char, Block>& block,
                                unsigned char (&answer)[Block])
{
    // By the opcode table in UsbFrames.h, 0x88 0x10 0x13 0x00 waits for the ready line and clocks
    // out 0x13 + 1 = 20 bytes, which are the block. The trailing 0x88 0x24 0x13 0x00 clocks in 20
    // answer bytes, giving a 28-byte request.
    std::vector<unsigned char> request{0x88, 0x10, 0x13, 0x00};
    request.insert(request.end(), block.begin(), block.end());
    request.insert(request.end(), {0x88, 0x24, 0x13, 0x00});
    // Write and read failures both return 0 received bytes, which callers compare against
    // StatusBytes as if no answer had come.
    if (writeAll(device, request) != FtOk)
        return 0;
    std::uint32_t received = 0;
    if (device.Read(answer, Block, &received) != FtOk)
        return 0;
    return received;
}

} // namespace

UsbWaits UsbWaits::None()
{
    const std::chrono::milliseconds none{0};
    return UsbWaits{none, none, none, none, none, none};
}

FtStatus SetRS232BaudRate(FtdiDevice& device)
{
    FtStatus status = device.SetFlowControl(0, 0, 0);
    if (status == FtOk)
        status = device.SetBaudRate(ControllerBaud);
    if (status != FtOk)
        ReportProblem(nullptr, "FTDI library returned an error in FTDI SetRS232BaudRate.");
    return status;
}

FtStatus ResetupDevice(FtdiDriver& driver, std::unique_ptr<FtdiDevice>& handle, int deviceIndex,
                       const UsbWaits& waits)
{
    FtStatus status = FtOtherError;
    try {
        // Any device the handle already holds is released first, before the index is even checked.
        handle.reset();
        // A negative index gives FtDeviceNotFound without calling Open. Each later step runs only
        // while all earlier ones returned FtOk, so status ends as the first failure.
        status = deviceIndex < 0 ? FtDeviceNotFound : driver.Open(std::uint32_t(deviceIndex), &handle);
        if (status == FtOk)
            status = handle->ResetDevice();
        if (status == FtOk) {
            pause(waits.AfterReset);
            status = handle->SetBitMode(0, FtBitModeReset);
        }
        if (status == FtOk) {
            pause(waits.AfterBitModeReset);
            // SerialReadLimit also bounds the get-info read that GetModuleTypeController later
            // makes on this handle.
            status = handle->SetTimeouts(SerialReadLimit, 0);
        }
        if (status == FtOk)
            status = SetRS232BaudRate(*handle);
        if (status == FtOk)
            status = handle->SetDataCharacteristics(8, 0, 0);
        if (status == FtOk)
            status = handle->Purge(FtPurgeRx | FtPurgeTx);
    } catch (const std::exception&) {
        status = FtOtherError;
    }
    // Exceptions also arrive here as FtOtherError, so a throwing driver call likewise ends with
    // the handle empty.
    if (status != FtOk) {
        ReportProblem(nullptr, "FTDI library returned an error in ResetupDevice.");
        handle.reset();
    }
    return status;
}

std::string GetModuleTypeController(FtdiDevice& device, const UsbWaits& waits)
{
    try {
        const std::vector<unsigned char> request{'B', 0x00, 0x00};
        if (writeAll(device, request) != FtOk)
            return {};
        // The answer is read only after the bridge reports its transmit queue empty, waiting at
        // most SerialReadLimit from now.
        if (waitTransmitted(device, waits.StatusPoll, Clock::now() + std::chrono::milliseconds(SerialReadLimit)) !=
            FtOk)
            return {};
        unsigned char answer[SerialGetInfoAnswer] = {};
        std::uint32_t received = 0;
        if (device.Read(answer, SerialGetInfoAnswer, &received) != FtOk || received < SerialGetInfoAnswer)
            return {};
        std::string type;
        // The type is answer bytes 3 to 6, cut at the first zero byte. For example, bytes 'A',
        // 'B', 0 give "AB", while four non-zero bytes give all four characters.
        for (int i = 3; i < 7 && answer[i] != 0; ++i)
            type.push_back(char(answer[i]));
        return type;
    } catch (const std::exception&) {
        ReportProblem(nullptr, "Error in controller identification.");
        return {};
    }
}

FtStatus SetupSPI(FtdiDevice& device, const UsbWaits& waits)
{
    FtStatus status = device.ResetDevice();
    if (status != FtOk)
        return status;
    pause(waits.SpiSettle);
    // The unary + turns each captureless lambda into a plain function pointer, so the braced list
    // has one element type. The steps run in order and stop at the first failure, and the bit mode
    // is reset before MPSSE is selected.
    for (auto step : {+[](FtdiDevice& d) { return d.Purge(FtPurgeRx | FtPurgeTx); },
                      +[](FtdiDevice& d) { return d.SetChars(0, 0, 0, 0); },
                      +[](FtdiDevice& d) { return d.SetTimeouts(MpsseReadLimit, MpsseWriteLimit); },
                      +[](FtdiDevice& d) { return d.SetFlowControl(0, 0, 0); },
                      +[](FtdiDevice& d) { return d.SetBitMode(0, FtBitModeReset); },
                      +[](FtdiDevice& d) { return d.SetBitMode(0, FtBitModeMpsse); }}) {
        status = step(device);
        if (status != FtOk)
            return status;
    }

    // An invalid opcode makes the MPSSE engine answer: once its answer is
    // in, the engine is running and the receive buffer holds nothing else.
    pause(waits.SpiSettle);
    if ((status = writeAll(device, {0xAB})) != FtOk)
        return status;
    pause(waits.SpiSettle);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(MpsseReadLimit);
    std::uint32_t waiting = 0;
    // Polls, at most until MpsseReadLimit from now, until the answer to the invalid opcode is
    // queued.
    for (;;) {
        if ((status = device.GetQueueStatus(&waiting)) != FtOk)
            return status;
        if (waiting > 0)
            break;
        if (Clock::now() >= deadline)
            return FtIoError;
        pause(std::max(waits.QueuePoll, std::chrono::milliseconds(1)));
    }
    // Exactly the waiting byte count is read and thrown away, so the receive buffer is empty
    // before the clock and pin commands.
    std::vector<unsigned char> discard(waiting);
    std::uint32_t received = 0;
    if ((status = device.Read(discard.data(), waiting, &received)) != FtOk)
        return status;

    if ((status = writeAll(device, {0x85})) != FtOk) // loopback off
        return status;
    if ((status = device.GetQueueStatus(&waiting)) != FtOk)
        return status;
    if ((status = writeAll(device, {0x8A})) != FtOk) // 60 MHz clock, divide-by-5 off
        return status;
    if ((status = writeAll(device, {0x86, 0x03, 0x00})) != FtOk) // divisor 3: 7.5 MHz
        return status;
    if ((status = writeAll(device, {0x82, 0x02, 0x06})) != FtOk) // upper pins
        return status;
    pause(waits.QueuePoll);
    const Clock::time_point sent = Clock::now() + std::chrono::milliseconds(MpsseWriteLimit);
    // The upper-pin setting must leave the bridge before the lower pins are set; each of the two
    // waits is bounded by MpsseWriteLimit from its own start.
    if ((status = waitTransmitted(device, waits.QueuePoll, sent)) != FtOk)
        return status;
    if ((status = writeAll(device, {0x80, 0x09, 0x0B})) != FtOk) // lower pins
        return status;
    if ((status = waitTransmitted(device, waits.QueuePoll, Clock::now() + std::chrono::milliseconds(MpsseWriteLimit))) !=
        FtOk)
        return status;
    // The final purge leaves both buffers empty for the first controller command.
    return device.Purge(FtPurgeRx | FtPurgeTx);
}

std::uint32_t NetworkBitRate(eNetSpeed speed)
{
    switch (speed) {
    case eNetSpeed::Low: return 187500;
    case eNetSpeed::High: return 1500000;
    case eNetSpeed::UltraHigh: return 2250000;
    // A speed without a rate gives 0, and SetControllerSpeedFTDI still sends its command carrying
    // that 0.
    default: return 0;
    }
}

int SetControllerSpeedFTDI(FtdiDevice& device, eNetSpeed speed)
{
    const std::uint32_t rate = NetworkBitRate(speed);
    std::array<unsigned char, Block> block{};
    block[0] = SpeedCode;
    // The rate goes little-endian into block bytes 5 to 7, so only its low 24 bits are sent. For
    // example, High = 1500000 = 0x16E360 gives 0x60, 0xE3, 0x16.
    block[5] = (unsigned char)(rate & 0xFF);
    block[6] = (unsigned char)(rate >> 8 & 0xFF);
    block[7] = (unsigned char)(rate >> 16 & 0xFF);
    unsigned char answer[Block] = {};
    // Answers shorter than six bytes carry no status and give 255; otherwise answer byte 2 is
    // returned.
    return controllerCommand(device, block, answer) < StatusBytes ? 255 : answer[2];
}

int SetControllerIdleFTDI(FtdiDevice& device)
{
    std::array<unsigned char, Block> block{};
    block[0] = IdleCode;
    unsigned char answer[Block] = {};
    // The answer is read but never inspected.
    controllerCommand(device, block, answer);
    return 0;
}

int StopDynamic(FtdiDevice& device, const UsbWaits& waits)
{
    std::array<unsigned char, Block> block{};
    block[0] = StopDynamicCode;
    unsigned char answer[Block] = {};
    const std::uint32_t received = controllerCommand(device, block, answer);
    // This wait passes whether or not an answer came.
    pause(waits.AfterStop);
    return received < StatusBytes ? 0 : answer[2];
}

void UpdateCapabilitiesUSBIM(NetworkConfiguration* config)
{
    // Version 150 and above counts as current; anything up to 149 keeps only the buffered external
    // source and the low speed.
    const bool current = config->ControllerVersion > 149;
    config->Capabilities[CapabilityBufferedExternalSource] = true;
    config->Capabilities[CapabilityReadburst] = current;
    config->Capabilities[CapabilityDynamic] = current;
    config->Capabilities[CapabilityDynamic2] = current;
    config->Capabilities[CapabilityDynamicExternalSource] = current;
    // The speed list is replaced rather than extended, so calling again after a version change
    // drops the speeds added earlier.
    config->AvailableSpeeds = {eNetSpeed::Low};
    if (current) {
        config->addAvailableSpeed(eNetSpeed::UltraHigh);
        config->addAvailableSpeed(eNetSpeed::High);
    }
}

} // namespace KyraxLibrary::usb
