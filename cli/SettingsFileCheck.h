// The settings file named with --settings, checked before the library reads
// it: the library passes over a file it cannot use as if it named no
// networks, and a file named on the command line deserves a reason instead.
#pragma once

#include <string>

namespace kyrax {

// Throws UsageError saying what is wrong with the file: missing, not a
// regular file, unreadable, or not well-formed XML (with the line). libxml2
// reports nothing on the terminal of its own.
void checkSettingsFile(const std::string& path);

// The same checks for any XML file the command line names; `what` names it
// in the messages ("the network document").
void checkXmlFile(const std::string& path, const std::string& what);

} // namespace kyrax
