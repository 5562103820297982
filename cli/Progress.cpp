/*
 * Draws one status line on standard error, rewriting it in place with a carriage return and the
 * erase-line escape. Every method returns at once when the display is disabled. Otherwise they
 * share one mutex, so library threads may call detail while the main thread calls begin and end.
 * begin sets the label, detail adds text at most every 100 ms, clear and end erase the line, and
 * note prints a line that stays.
 */
#include "Progress.h"

#include <cstdio>

namespace kyrax {

namespace {

// Lines longer than a narrow terminal would wrap and leave debris behind "\r".
constexpr std::size_t MaxLine = 78;

} // namespace

Progress::Progress(bool enabled) : shown(enabled) {}

// Ending here leaves no half-drawn line behind.
Progress::~Progress()
{
    end();
}

// Callers already hold the lock. A text over 78 characters is cut to 75 and ends in "...", which
// makes exactly 78.
void Progress::draw(const std::string& text)
{
    std::string line = text.size() > MaxLine ? text.substr(0, MaxLine - 3) + "..." : text;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    lineShown = true;
    lastDraw = std::chrono::steady_clock::now();
}

void Progress::begin(const std::string& newLabel)
{
    if (!shown)
        return;
    std::lock_guard guard(lock);
    label = newLabel;
    draw(label + "...");
}

void Progress::detail(const std::string& text)
{
    if (!shown)
        return;
    std::lock_guard guard(lock);
    // Traffic after an operation (the readings of a table) is no progress.
    if (label.empty() || std::chrono::steady_clock::now() - lastDraw < std::chrono::milliseconds(100))
        return;
    draw(label + ": " + text);
}

void Progress::end()
{
    // clear takes the lock itself and std::mutex is not recursive, so the lock is taken again only
    // after clear returns.
    clear();
    std::lock_guard guard(lock);
    label.clear();
}

void Progress::clear()
{
    if (!shown)
        return;
    std::lock_guard guard(lock);
    if (lineShown) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        lineShown = false;
    }
}

void Progress::note(const std::string& text)
{
    if (!shown)
        return;
    std::lock_guard guard(lock);
    // The status line is erased first so the note does not run on after it. The next detail draws
    // the status again.
    if (lineShown)
        std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    lineShown = false;
}

} // namespace kyrax
