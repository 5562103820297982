/*
 * Thin wrappers that pass the path straight to the network's own Load and Save, so any library
 * error reaches the caller unchanged.
 */
#include "NetworkDocuments.h"

namespace KyraxLibraryTest {

void loadNetworkDocument(KyraxLibrary::KyraxNetwork& network, const std::string& path)
{
    network.Load(path);
}

void saveNetworkDocument(KyraxLibrary::KyraxNetwork& network, const std::string& path)
{
    network.Save(path);
}

} // namespace KyraxLibraryTest
