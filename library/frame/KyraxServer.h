// The object a caller creates first: it owns the registry of networks, answers
// the library's identity and turns error codes into text.
#pragma once

#include "KyraxNetworks.h"

#include <memory>
#include <string>

namespace KyraxLibrary {

class KyraxServer {
public:
    KyraxServer();
    ~KyraxServer();
    KyraxServer(const KyraxServer&) = delete;
    KyraxServer& operator=(const KyraxServer&) = delete;

    std::string LibraryPartNumber() const;
    std::string LibraryVersion() const;
    std::string LibraryBuildDate() const;

    std::string GetErrorDescription(int code) const;

    // The registry of networks, owned by the server.
    KyraxNetworks* Networks() const;

private:
    std::unique_ptr<KyraxNetworks> networks;
};

} // namespace KyraxLibrary
