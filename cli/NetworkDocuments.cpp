#include "NetworkDocuments.h"

namespace kyrax {

std::string networkDocumentPath(const std::string& file, KyraxLibrary::KyraxNetwork* network, bool severalNetworks)
{
    if (!severalNetworks)
        return file;
    const std::string index = "." + std::to_string(network->Configuration()->NetworkIndex);
    // The extension is that of the file name, not of a directory above it.
    const std::size_t slash = file.find_last_of('/');
    const std::size_t dot = file.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    if (!hasExtension)
        return file + index;
    return file.substr(0, dot) + index + file.substr(dot);
}

} // namespace kyrax
