#include "NetworkDocuments.h"

#include <stdexcept>

namespace KyraxLibraryTest {

// This build of the library has no network XML document yet; once
// KyraxNetwork offers Load(path) and Save(path) these call them.
void loadNetworkDocument(KyraxLibrary::KyraxNetwork&, const std::string& path)
{
    throw std::runtime_error("This library cannot load a network XML document (" + path + ") yet.");
}

void saveNetworkDocument(KyraxLibrary::KyraxNetwork&, const std::string& path)
{
    throw std::runtime_error("This library cannot save a network XML document (" + path + ") yet.");
}

} // namespace KyraxLibraryTest
