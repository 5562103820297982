// The broker options of kyrax publish and their checks, made before any
// network is connected so a mistake costs no time: where the broker is, who
// the tool is to it, and how the link is protected.
#pragma once

#include <string>

namespace kyrax {

struct BrokerAddress {
    std::string host;
    int port = 0;
};

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; without a port 1883, or 8883 with
// TLS. Throws UsageError for an empty host or a port outside 1..65535.
BrokerAddress parseBrokerAddress(const std::string& text, bool tls);

// "host:port", "[v6]:port".
std::string brokerName(const BrokerAddress& address);

struct BrokerSecurity {
    std::string username;
    std::string passwordFile;
    std::string cafile; // TLS is on when this is given
    std::string cert;
    std::string key;
    bool insecure = false;

    bool tls() const { return !cafile.empty(); }
};

// Throws UsageError, saying what to give instead, for a password without a
// user name, a password sent in clear without --insecure, and a certificate
// without its key (or the other way round) or without TLS.
void checkBrokerSecurity(const BrokerSecurity& security);

// The password: the file's first line without its line end. Throws
// UsageError naming the file when it cannot be read or holds no password.
std::string readPasswordFile(const std::string& path);

} // namespace kyrax
