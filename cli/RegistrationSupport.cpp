/*
 * Holds the helpers the registration commands share: finding the settings file path, refusing
 * --simulate, asking a yes/no question on the terminal, and the discovery wait option. The
 * millisecond count the --wait option fills is the kind of value protocolOptions turns into the
 * library's reply wait.
 */
#include "RegistrationSupport.h"

#include "Failure.h"
#include "OptionChecks.h"

#include <kyraxregistration/SettingsDocument.h>

#include <CLI/CLI.hpp>

#include <cctype>
#include <iostream>
#include <unistd.h>

namespace kyrax {

std::string registrationSettingsPath(const Context& context)
{
    // A path given with --settings wins over the per-user file.
    if (!context.options().settingsFile.empty())
        return context.options().settingsFile;
    const std::string path = KyraxRegistration::userSettingsPath();
    // An empty path from the library is reported as HOME not being set.
    if (path.empty())
        throw UsageError("HOME is not set, so the per-user settings file cannot be found; set HOME or give "
                         "--settings FILE");
    return path;
}

void refuseSimulation(const Context& context, const std::string& command)
{
    if (context.options().simulate)
        throw UsageError("kyrax " + command +
                         " works with the devices of this machine and its networks; --simulate does not apply "
                         "(run kyrax-sim and use the addresses it prints)");
}

bool confirmed(Context& context, const std::string& question, bool yes)
{
    if (yes)
        return true;
    // With no terminal on standard input the answer is no, so piped or scripted runs never block
    // on a question.
    if (isatty(STDIN_FILENO) != 1)
        return false;
    // The progress line is cleared first so the question is not written over it.
    context.progress().clear();
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input or a read error counts as no.
    if (!std::getline(std::cin, answer))
        return false;
    // Lower-casing accepts "Y" and "YES"; anything else, the empty answer included, is no.
    for (char& c : answer)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer == "y" || answer == "yes";
}

void addDiscoveryWaitOption(CLI::App& command, int& milliseconds)
{
    command
        .add_option("--wait", milliseconds,
                    "How long to listen for one more answer to the discovery query, in milliseconds (default 5000)")
        ->check(CLI::Range(1, 600000))
        ->option_text("MS");
}

KyraxRegistration::ProtocolOptions protocolOptions(int discoveryWaitMs)
{
    KyraxRegistration::ProtocolOptions options;
    // A value of 5000 becomes a five-second wait for one more reply.
    options.discoveryReplyWait = std::chrono::milliseconds(discoveryWaitMs);
    return options;
}

} // namespace kyrax
