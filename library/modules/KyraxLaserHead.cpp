/*
 * Carries the laser head's frames through a module's 32-byte pipe. Each send takes the network's
 * exchange, sends the frame with KyraxPipeSend32, sleeps the delay and reads the answer with
 * KyraxPipeReceive32, all under that one hold. The byte overload throws on failure and cuts the
 * answer to the requested length. The text overload returns the failing status and cuts the answer
 * at its first zero byte.
 */
#include "KyraxLaserHead.h"

#include "KyraxExchange.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

constexpr int PipeBytes = 32;

void waitForHead(int delayMs)
{
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

} // namespace

unsigned char MtiCheckSum(const unsigned char* bytes, int length)
{
    // A frame needs at least a start byte and a checksum byte; anything shorter gets 0xFF, the
    // inverse of an empty sum.
    if (length < 2)
        return 0xFF;
    unsigned char sum = 0;
    // Example: the 4-byte frame {0x7E, 0x01, 0x02, cs} sums bytes 1 and 2 to 0x03 and returns
    // ~0x03 = 0xFC; the sum wraps modulo 256.
    for (int i = 1; i <= length - 2; ++i)
        sum = (unsigned char)(sum + bytes[i]);
    return (unsigned char)~sum;
}

std::vector<unsigned char> SendLaserCommand(NetworkConfiguration* configuration, int address,
                                            const unsigned char* frame, int frameLength, int answerLength,
                                            int delayMs)
{
    // This is checked before the exchange is taken, so a bad length fails with nothing sent to the
    // pipe.
    if (answerLength < 0 || answerLength > PipeBytes)
        throw std::runtime_error("A laser head answer is at most 32 bytes long.");
    const auto exchange = LockExchange(configuration);
    KyraxCommands commands;
    if (commands.KyraxPipeSend32(configuration, address, frame, frameLength).Status != 0)
        throw std::runtime_error("Send error communicating with the laser.");
    waitForHead(delayMs);
    const KyraxPipeBlock answer = commands.KyraxPipeReceive32(configuration, address);
    if (answer.Status != 0)
        throw std::runtime_error("Receive error communicating with the laser.");
    return std::vector<unsigned char>(answer.Data.begin(), answer.Data.begin() + answerLength);
}

KyraxStatusText SendLaserCommand(NetworkConfiguration* configuration, int address, std::string text, int delayMs)
{
    KyraxStatusText result;
    const auto exchange = LockExchange(configuration);
    KyraxCommands commands;
    result.Status = commands
                        .KyraxPipeSend32(configuration, address,
                                         reinterpret_cast<const unsigned char*>(text.data()), int(text.size()))
                        .Status;
    if (result.Status != 0)
        return result;
    waitForHead(delayMs);
    const KyraxPipeBlock answer = commands.KyraxPipeReceive32(configuration, address);
    result.Status = answer.Status;
    if (result.Status != 0)
        return result;
    // When the answer has no zero byte, the whole block becomes the text.
    const auto end = std::find(answer.Data.begin(), answer.Data.end(), 0);
    result.Text.assign(answer.Data.begin(), end);
    return result;
}

} // namespace KyraxLibrary
