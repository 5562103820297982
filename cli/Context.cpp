/*
 * Builds the state of one run. The progress line is live only on a terminal without verbose.
 * Output clears the progress line before writing. The network session is made on first use from
 * the simulate and settings options. Output failures become CommandFailure.
 */
#include "Context.h"

#include "Failure.h"

#include <cstring>
#include <iostream>
#include <unistd.h>

namespace kyrax {

// Members are built in their order in Context.h. globals must come before progressLine, which
// reads globals.verbose.
Context::Context(GlobalOptions options)
    : globals(std::move(options)),
      progressLine(isatty(STDERR_FILENO) == 1 && !globals.verbose),
      // On a terminal the results and the progress line share the screen.
      output(std::cout, [this] { progressLine.clear(); }),
      monitor(globals.verbose, progressLine)
{
}

// The session goes first: its networks are disconnected while the monitor
// still shows their frames.
Context::~Context()
{
    networkSession.reset();
}

NetworkSession& Context::session()
{
    if (!networkSession) {
        // simulate takes precedence over any settings file. An empty settingsFile picks the
        // per-user and system files.
        const NetworkSource source = globals.simulate              ? NetworkSource::Simulator
                                     : globals.settingsFile.empty() ? NetworkSource::SettingsFiles
                                                                    : NetworkSource::SettingsFile;
        networkSession = std::make_unique<NetworkSession>(source, globals.settingsFile, progressLine);
    }
    return *networkSession;
}

std::unique_ptr<RecordWriter> Context::writer(std::vector<Column> columns, bool streaming)
{
    return std::make_unique<RecordWriter>(globals.format, output, std::move(columns), streaming);
}

void Context::checkOutput()
{
    // Flushed first, so an error from writing out buffered results is seen by the check below.
    output.flush();
    if (output.error() != 0)
        throw CommandFailure(std::string("cannot write the results to standard output: ") +
                             std::strerror(output.error()));
}

void Context::warn(const std::string& text)
{
    progressLine.clear();
    std::cerr << "kyrax: " << text << std::endl;
}

} // namespace kyrax
