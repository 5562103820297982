// Loading and saving a network's XML document: the one place that knows
// whether the library at hand offers it.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>

namespace KyraxLibraryTest {

// Throw std::runtime_error with the reason when the document cannot be used.
void loadNetworkDocument(KyraxLibrary::KyraxNetwork& network, const std::string& path);
void saveNetworkDocument(KyraxLibrary::KyraxNetwork& network, const std::string& path);

} // namespace KyraxLibraryTest
