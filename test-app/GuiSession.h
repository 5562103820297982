// What every window of the program shares: the boxes it shows, and the state
// of the loops that keep the window alive while the library works. Every
// library call happens on the GUI thread; a long operation polls, processing
// pending events between its looks, and gives up as soon as the window closes.
#pragma once

#include "Prompts.h"

#include <QString>

#include <exception>
#include <functional>

namespace KyraxLibraryTest {

class GuiSession {
public:
    explicit GuiSession(Prompts& prompts) : prompts(prompts) {}

    Prompts& prompts;

    bool Closing() const { return closing; }
    void setClosing() { closing = true; }
    // Polling loops still running: the window waits for them before it goes.
    int ActiveLoops() const { return activeLoops; }

    // Processes GUI events and pauses `pauseMicroseconds` between calls of
    // `busy` until it answers false or the window closes. Returns false when
    // the window closed first.
    bool pollWhile(const std::function<bool()>& busy, int pauseMicroseconds);

    // Shows a critical box with the message of `error`.
    void showError(QWidget* parent, const QString& title, const std::exception& error);

private:
    bool closing = false;
    int activeLoops = 0;
};

// The busy cursor for the length of a long operation.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace KyraxLibraryTest
