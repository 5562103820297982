// The transports report connection problems on std::cerr and nowhere else,
// in texts that end with a bare system error number. While a thread brings
// a network up, what the library writes there from that thread is kept for
// that network, so that the tool can name the network, add the system's
// words for the number and print one line with its prefix. Several networks
// come up at once, each on its own thread, so the capture is per thread.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace kyrax {

// Routes std::cerr through the captures while it lives; what no capture
// takes goes on to standard error as before. Made once, before any thread
// writes to std::cerr, and gone after every thread that captures: std::cerr
// gets its own buffer back before the end of the program flushes it.
class ErrorRouting {
public:
    ErrorRouting();
    ~ErrorRouting();
    ErrorRouting(const ErrorRouting&) = delete;
    ErrorRouting& operator=(const ErrorRouting&) = delete;

private:
    class Buffer;
    std::unique_ptr<Buffer> routing;
    std::streambuf* original;
};

// Takes what the library writes to std::cerr from this thread while it
// lives. Needs an ErrorRouting.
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
