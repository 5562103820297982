#include "KyraxServer.h"

#include "KyraxErrors.h"

namespace KyraxLibrary {

KyraxServer::KyraxServer() = default;
KyraxServer::~KyraxServer() = default;

std::string KyraxServer::LibraryPartNumber() const { return "530913"; }
std::string KyraxServer::LibraryVersion() const { return "V 1.7"; }
std::string KyraxServer::LibraryBuildDate() const { return "30/08/2022"; }

std::string KyraxServer::GetErrorDescription(int code) const
{
    return GetErrorDescriptionInternal(code);
}

} // namespace KyraxLibrary
