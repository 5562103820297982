/*
 * Observes every frame the library sends or receives. With verbose set it prints each one on
 * standard error, stamped with the seconds since construction; otherwise it feeds the progress
 * line. observe can run on several networks' threads at once, so the counter and ping state are
 * atomics and printing holds printLock. Without verbose, a ping request records its slot and time.
 * For two seconds after that the progress detail names the slot, and otherwise it shows the frame
 * count.
 */
#include "FrameMonitor.h"

#include "Failure.h"

#include <cstdio>
#include <string>

namespace kyrax {

namespace {

// The ping command: ':' 0x00 slot.
constexpr unsigned char PingLetter = ':';
constexpr int PingSlots = 32;

std::string hexBytes(const std::vector<unsigned char>& bytes)
{
    std::string text;
    char byte[4];
    for (unsigned char b : bytes) {
        // Four characters hold a separating space, two hex digits and the terminator.
        std::snprintf(byte, sizeof byte, "%s%02X", text.empty() ? "" : " ", b);
        text += byte;
    }
    return text;
}

// The bytes as characters where they are printable: identities and texts
// show through.
std::string printable(const std::vector<unsigned char>& bytes)
{
    std::string text;
    for (unsigned char b : bytes)
        text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    return text;
}

// "net 0 > 49 01", "net 0 < 49 4B 33 ...  |IK3...|", "net 0 < (no answer)  status ...".
std::string describeFrame(const KyraxLibrary::KyraxFrame& frame)
{
    using KyraxLibrary::eCommandType;
    using KyraxLibrary::eFrameDirection;
    std::string text = "net " + std::to_string(frame.NetworkIndex);
    if (frame.Direction == eFrameDirection::Request) {
        text += " > " + hexBytes(frame.Bytes);
        if (frame.CommandType == eCommandType::BroadcastCommand)
            text += "  (broadcast)";
    } else if (frame.Status == 0) {
        text += " < " + hexBytes(frame.Bytes) + "  |" + printable(frame.Bytes) + "|";
    } else {
        text += " < " + (frame.Bytes.empty() ? std::string("(no answer)") : hexBytes(frame.Bytes)) +
                "  status " + describeErrorCode(static_cast<int>(frame.Status));
    }
    return text;
}

} // namespace

FrameMonitor::FrameMonitor(bool verbose, Progress& progress)
    : verbose(verbose), progress(progress), start(std::chrono::steady_clock::now())
{
    // The observer is installed only when something would use it; the destructor clears it either
    // way.
    if (verbose || progress.enabled())
        KyraxLibrary::setFrameObserver([this](const KyraxLibrary::KyraxFrame& frame) { observe(frame); });
}

FrameMonitor::~FrameMonitor()
{
    KyraxLibrary::setFrameObserver({});
}

void FrameMonitor::observe(const KyraxLibrary::KyraxFrame& frame)
{
    // Every frame is counted in both modes, so the count in the progress line includes frames seen
    // before progress was shown.
    const std::uint64_t count = ++frames;
    if (verbose) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard guard(printLock);
        std::fprintf(stderr, "[%9.3f] %s\n", seconds, describeFrame(frame).c_str());
        return;
    }
    const auto& bytes = frame.Bytes;
    const auto now = std::chrono::steady_clock::now();
    // A ping is a request of exactly three bytes starting with ':'; its third byte is the slot.
    if (frame.Direction == KyraxLibrary::eFrameDirection::Request && bytes.size() == 3 && bytes[0] == PingLetter) {
        pingSlot = bytes[2];
        pingSeen = now.time_since_epoch().count();
    }
    const auto sincePing = now - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(pingSeen));
    // Before any ping, pingSlot is still -1, so the frame count shows. A slot byte of 4 shows
    // "slot 5 of 32".
    if (pingSlot >= 0 && sincePing < std::chrono::seconds(2))
        progress.detail("slot " + std::to_string(pingSlot + 1) + " of " + std::to_string(PingSlots));
    else
        progress.detail(std::to_string(count) + " frames");
}

} // namespace kyrax
