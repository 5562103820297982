// The library calls back a finished dynamic collection on its own thread,
// through a plain function. That function writes to a pipe here, so the
// command can wait for the end of its collections together with Ctrl-C and
// a deadline instead of polling their state.
#pragma once

namespace kyrax {

class CompletionSignal {
public:
    // One at a time: the callback has no place for a pointer to its object.
    CompletionSignal();
    ~CompletionSignal();
    CompletionSignal(const CompletionSignal&) = delete;
    CompletionSignal& operator=(const CompletionSignal&) = delete;

    // For KyraxDynamic::StartDynamic.
    static void (*callback())(int);
    // Readable once a collection has completed since the last drain().
    int fd() const { return readEnd; }
    void drain();

private:
    int readEnd = -1;
};

} // namespace kyrax
