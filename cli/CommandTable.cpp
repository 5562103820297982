/*
 * Builds the command list once, on the first call, as a function-local static, so each definition
 * function runs a single time. The list keeps the order of this vector.
 */
#include "Command.h"

namespace kyrax {

const std::vector<CommandDefinition>& commandTable()
{
    static const std::vector<CommandDefinition> table = {
        networksCommand(),
        scanCommand(),
        readCommand(),
        readburstCommand(),
        speedCommand(),
        setCommand(),
        saveCommand(),
        loadCommand(),
        bufferedCommand(),
        differenceCommand(),
        dynamicCommand(),
        errorCommand(),
        vivedCommand(),
        registerCommand(),
        wirelessCommand(),
        publishCommand(),
    };
    return table;
}

} // namespace kyrax
