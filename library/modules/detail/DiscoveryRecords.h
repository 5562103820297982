// How the answers to identify and get-info become a module's reading format:
// shared by the network when it adds a module and by the kinds that re-read
// their own identity.
#pragma once

#include "KyraxCommands.h"
#include "KyraxReadType.h"

#include <string>

namespace KyraxLibrary::detail {

// The value of the digit at `column` of the information text; 0 when the
// text is shorter or the character is not a decimal digit.
int InfoTextDigit(const std::string& infoText, std::size_t column);

// Feeds both answers into `readType` (identify, then get-info with
// `legacyModule` as its first value) and derives the format from them.
void SetupReadType(KyraxReadType& readType, const KyraxModuleIdentity& identity, const KyraxModuleInfo& info,
                   int legacyModule);

} // namespace KyraxLibrary::detail
