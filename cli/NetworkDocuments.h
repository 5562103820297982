// Where kyrax save writes a network's document and kyrax load reads it. A
// document holds one network: with one network in play it is FILE itself;
// with several, each network has its own, FILE with the network's index
// before the extension (net.xml: net.0.xml, net.2.xml, ...).
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>

namespace kyrax {

std::string networkDocumentPath(const std::string& file, KyraxLibrary::KyraxNetwork* network,
                                bool severalNetworks);

} // namespace kyrax
