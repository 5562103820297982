// A command of the tool is one file in commands/ that declares its options on
// its subcommand and returns what runs it; commandTable() lists them all.
#pragma once

#include "Context.h"

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace kyrax {

// Runs the command once the command line is parsed; returns the exit status.
// Failures may also be thrown as UsageError or CommandFailure.
using CommandAction = std::function<int(Context&)>;

struct CommandDefinition {
    std::string name;
    std::string summary;
    // Declares the command's options and arguments on `command`; the action
    // reads them when it runs.
    std::function<CommandAction(CLI::App& command)> declare;
};

const std::vector<CommandDefinition>& commandTable();

// One per file in commands/.
CommandDefinition networksCommand();
CommandDefinition scanCommand();
CommandDefinition readCommand();
CommandDefinition readburstCommand();
CommandDefinition speedCommand();
CommandDefinition errorCommand();
CommandDefinition dynamicCommand();
CommandDefinition bufferedCommand();
CommandDefinition differenceCommand();
CommandDefinition setCommand();
CommandDefinition vivedCommand();
CommandDefinition registerCommand();
CommandDefinition saveCommand();
CommandDefinition loadCommand();
CommandDefinition wirelessCommand();
CommandDefinition publishCommand();

} // namespace kyrax
