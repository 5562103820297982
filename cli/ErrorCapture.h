// The library reports connection problems through its problem sink, in
// texts that end with a bare system error number. While a thread brings a
// network up, what the library reports from that thread is kept for that
// network, so that the tool can name the network, add the system's words for
// the number and print one line with its prefix. Several networks come up at
// once, each on its own thread, so the capture is per thread.
#pragma once

#include <string>
#include <vector>

namespace kyrax {

// Routes the library's problem reports through the captures while it lives;
// what no capture takes goes on to standard error as before. Made once,
// before any network is brought up, and gone after every thread that
// captures.
class ErrorRouting {
public:
    ErrorRouting();
    ~ErrorRouting();
    ErrorRouting(const ErrorRouting&) = delete;
    ErrorRouting& operator=(const ErrorRouting&) = delete;
};

// Takes what the library reports from this thread while it lives. Needs an
// ErrorRouting.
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
