#include "KyraxServer.h"

#include "KyraxErrors.h"

namespace KyraxLibrary {

KyraxServer::KyraxServer() : networks(std::make_unique<KyraxNetworks>()) {}
KyraxServer::~KyraxServer() = default;

std::string KyraxServer::LibraryPartNumber() const { return "530913"; }
std::string KyraxServer::LibraryVersion() const { return "V 1.7"; }
std::string KyraxServer::LibraryBuildDate() const { return "30/08/2022"; }

std::string KyraxServer::GetErrorDescription(int code) const
{
    return GetErrorDescriptionInternal(code);
}

KyraxNetworks* KyraxServer::Networks() const
{
    return networks.get();
}

} // namespace KyraxLibrary
