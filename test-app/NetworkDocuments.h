// Loading and saving a network's XML document (its modules, their names and
// their kinds' settings).
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>

namespace KyraxLibraryTest {

// Throw the library's exception, with the reason, when the document cannot be
// written or read.
void loadNetworkDocument(KyraxLibrary::KyraxNetwork& network, const std::string& path);
void saveNetworkDocument(KyraxLibrary::KyraxNetwork& network, const std::string& path);

} // namespace KyraxLibraryTest
