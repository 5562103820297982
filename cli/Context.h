// What every command gets: the global options, the progress line, the frame
// monitor, the networks of this run, and the writer for its results.
#pragma once

#include "FrameMonitor.h"
#include "NetworkSession.h"
#include "Progress.h"
#include "Records.h"

#include <memory>
#include <string>
#include <vector>

namespace kyrax {

struct GlobalOptions {
    std::string settingsFile; // empty: the per-user and system settings files
    bool simulate = false;
    OutputFormat format = OutputFormat::Table;
    bool verbose = false;
};

class Context {
public:
    explicit Context(GlobalOptions options);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const GlobalOptions& options() const { return globals; }
    Progress& progress() { return progressLine; }
    // Made on first use: commands that need no network start none.
    NetworkSession& session();

    std::unique_ptr<RecordWriter> writer(std::vector<Column> columns, bool streaming = false);
    // Throws CommandFailure with the system's words when writing the results
    // failed; run once the command is done.
    void checkOutput();
    // True once a write of the results failed (a full disk, a reader that went
    // away): long runs stop instead of producing rows nobody receives.
    bool outputFailed() const { return output.error() != 0; }

    // "kyrax: <text>" on standard error, clear of the progress line: a
    // problem, or something passed over (a network that cannot do the
    // operation, left out).
    void warn(const std::string& text);

private:
    GlobalOptions globals;
    Progress progressLine;
    OutputSink output;
    FrameMonitor monitor;
    std::unique_ptr<NetworkSession> networkSession;
};

} // namespace kyrax
