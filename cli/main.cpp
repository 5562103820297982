// kyrax: the command-line tool over the public interface of KyraxLibrary.
#include "Command.h"
#include "ErrorCapture.h"
#include "ErrorDictionary.h"
#include "Failure.h"
#include "Interrupt.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>

namespace {

using namespace kyrax;

// The context (and with it every network the command connected) is gone
// before the failure is printed.
int run(const GlobalOptions& options, const CommandAction& action)
{
    // Replaced by the action's result or by the catch blocks; only the Ctrl-C check below can
    // override it.
    int status = ExitFailure;
    try {
        Context context(options);
        status = action(context);
        // Runs after the action, so a failure writing the results still ends as ExitFailure even
        // when the action returned success.
        context.checkOutput();
    } catch (const UsageError& error) {
        std::cerr << "kyrax: " << error.what() << '\n';
        return ExitUsage;
    } catch (const CommandFailure& error) {
        std::cerr << "kyrax: " << error.what() << '\n';
        status = ExitFailure;
    } catch (const std::exception& error) {
        std::cerr << "kyrax: " << describeException(error) << '\n';
        status = ExitFailure;
    }
    // A Ctrl-C during the command turns any other status into ExitInterrupted.
    return InterruptHandler::requested() ? ExitInterrupted : status;
}

} // namespace

int main(int argc, char** argv)
{
    // Kept for the whole of main, around parsing and the command.
    const ErrorRouting errorRouting;
    useDictionaryBesideProgram();

    // Made only to read the library's version, part number and build date for the --version text.
    KyraxLibrary::KyraxServer identity;
    CLI::App app{"Networks of gauging modules from the shell: list the networks, find the modules, take readings.",
                 "kyrax"};
    app.set_version_flag("--version", "kyrax with KyraxLibrary " + identity.LibraryVersion() + " (part " +
                                          identity.LibraryPartNumber() + ", " + identity.LibraryBuildDate() + ")");
    // Exactly one command; without one, parse throws and the catch below handles it.
    app.require_subcommand(1);
    // Global options may also follow the command: kyrax scan --format json.
    app.fallthrough();

    GlobalOptions options;
    auto* settings = app.add_option("--settings", options.settingsFile,
                                    "Use only this settings file, instead of the per-user and the system one")
                         ->option_text("FILE");
    auto* simulate = app.add_flag("--simulate", options.simulate,
                                  "Work with the built-in simulator (two Ethernet and one serial controller with "
                                  "every module kind) instead of the configured networks");
    // --settings and --simulate cannot be given together.
    settings->excludes(simulate);
    std::string format = "table";
    // IsMember with ignore_case replaces the value with the matching member, so "JSON" arrives as
    // "json" for the comparison after parsing.
    app.add_option("--format", format, "Output: table (default), csv, or json (one object per line)")
        ->transform(CLI::IsMember({"table", "csv", "json"}, CLI::ignore_case))
        ->option_text("table|csv|json");
    app.add_flag("-v,--verbose", options.verbose, "Show every module command and answer in hex on standard error");
    app.footer("Results go to standard output; progress, frames and errors to standard error.\n"
               "Exit status: 0 done, 1 an operation failed, 2 bad command line or unknown network or module, "
               "130 stopped by Ctrl-C.\nkyrax COMMAND --help describes a command.");

    // Each command's CLI11 object maps to its action; after parsing, the one command given picks
    // its action.
    std::map<CLI::App*, CommandAction> actions;
    for (const CommandDefinition& definition : commandTable()) {
        CLI::App* command = app.add_subcommand(definition.name, definition.summary);
        // declare adds the command's own options and returns the action to run.
        actions[command] = definition.declare(*command);
    }

    try {
        // parse throws ParseError also for --help and --version, with exit code 0.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Without a command CLI11 stops at the missing command and would not
        // mention the option it did not know, which is the real mistake.
        const std::vector<std::string> unknown = app.remaining();
        // Exit code 0 (help or version) skips this branch and goes to app.exit below.
        if (app.get_subcommands().empty() && !unknown.empty() && error.get_exit_code() != 0) {
            std::cerr << "kyrax: unknown option or command '" << unknown.front()
                      << "'; kyrax --help lists the commands and the options\n";
            return ExitUsage;
        }
        // app.exit prints the help, the version or the error; any non-zero code becomes ExitUsage.
        const int status = app.exit(error);
        return status == 0 ? ExitSuccess : ExitUsage;
    }

    // Anything other than csv or json falls to the table format.
    options.format = format == "csv" ? OutputFormat::Csv : format == "json" ? OutputFormat::Json : OutputFormat::Table;
    // Installed only after parsing succeeds, and it lives through the command's run.
    InterruptHandler interrupts;
    // front() always has a command here, since require_subcommand(1) made parse fail without one.
    return run(options, actions.at(app.get_subcommands().front()));
}
