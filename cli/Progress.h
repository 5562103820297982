// A one-line progress display on the terminal for the operations that take
// seconds (connecting with its speed resets, a ping over 32 slots, waiting
// for modules to announce themselves). Shown only when standard error is a
// terminal; silent when it is piped or logged, and while frames are traced.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace kyrax {

class Progress {
public:
    explicit Progress(bool enabled);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool enabled() const { return shown; }

    // Starts a new operation: "label..." replaces whatever was shown.
    void begin(const std::string& label);
    // "label: text", at most a few times a second, while an operation is
    // on. May be called from the library's threads.
    void detail(const std::string& text);
    // Clears the line; the operation is over.
    void end();
    // Clears the line for other output; the operation goes on, and its next
    // detail shows it again.
    void clear();
    // A line that stays (a summary such as "7 modules found"), only on a
    // terminal.
    void note(const std::string& text);

private:
    void draw(const std::string& text);

    bool shown;
    std::mutex lock;
    std::string label;
    bool lineShown = false;
    std::chrono::steady_clock::time_point lastDraw;
};

} // namespace kyrax
