// The transports report connection problems on std::cerr and nowhere else,
// in texts that end with a bare system error number. While a thread brings
// a network up, what the library writes there from that thread is kept for
// that network, so that the tool can name the network, add the system's
// words for the number and print one line with its prefix. Several networks
// come up at once, each on its own thread, so the capture is per thread.
#pragma once

#include <string>
#include <vector>

namespace kyrax {

// Routes std::cerr through the capture for the rest of the run. Called once
// before any thread writes to std::cerr; what no capture takes goes on to
// standard error as before.
void installErrorCapture();

// Takes what the library writes to std::cerr from this thread while it
// lives. Needs installErrorCapture().
class ThreadErrorCapture {
public:
    ThreadErrorCapture();
    ~ThreadErrorCapture();
    ThreadErrorCapture(const ThreadErrorCapture&) = delete;
    ThreadErrorCapture& operator=(const ThreadErrorCapture&) = delete;

    // The non-empty lines written so far, each with the system's words for
    // the error number it ends with.
    std::vector<std::string> lines() const;

private:
    std::string captured;
    std::string* previous;
};

// "Unable to connect to ethim 111" -> "Unable to connect to ethim 111
// (Connection refused)"; a line that ends with no number is kept as it is.
std::string withSystemWords(const std::string& line);

} // namespace kyrax
