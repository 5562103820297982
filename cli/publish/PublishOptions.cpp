/*
 * Parses and checks the broker options before any connection is tried. parseBrokerAddress splits
 * host and port, brokerName writes them back in the same notation, checkBrokerSecurity rejects
 * option sets that do not fit together, and readPasswordFile loads the password. Each failure
 * throws UsageError with text saying what to give instead.
 */
#include "PublishOptions.h"

#include "../Failure.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kyrax {

namespace {

int parsePort(const std::string& text, const std::string& whole)
{
    // At most five digits keeps stoi from overflowing; signs, spaces and empty text leave port 0,
    // which the range check rejects, so "0", "-1" and "70000" all fail with the same message.
    const bool digits = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
    const int port = digits ? std::stoi(text) : 0;
    if (port < 1 || port > 65535)
        throw UsageError("broker '" + whole + "': the port must be a number from 1 to 65535");
    return port;
}

} // namespace

BrokerAddress parseBrokerAddress(const std::string& text, bool tls)
{
    BrokerAddress address;
    // The default is set first and replaced only when the text carries a port.
    address.port = tls ? 8883 : 1883;
    std::string portText;
    // A leading bracket marks IPv6: "[::1]:1884" gives host "::1" and port 1884, while "[::1]"
    // keeps the default port.
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos)
            throw UsageError("broker '" + text + "': an IPv6 address is written [ADDRESS] or [ADDRESS]:PORT");
        address.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                throw UsageError("broker '" + text + "': an IPv6 address is written [ADDRESS] or [ADDRESS]:PORT");
            address.port = parsePort(rest.substr(1), text);
        }
    } else {
        // Without brackets only one colon is allowed; for "host" find gives npos, and substr(0,
        // npos) takes the whole text.
        const auto colon = text.find(':');
        address.host = text.substr(0, colon);
        if (colon != std::string::npos) {
            if (text.find(':', colon + 1) != std::string::npos)
                throw UsageError("broker '" + text + "': write an IPv6 address in brackets, [ADDRESS]:PORT");
            address.port = parsePort(text.substr(colon + 1), text);
        }
    }
    if (address.host.empty())
        throw UsageError("broker '" + text + "': give the broker's host name or address, HOST or HOST:PORT");
    return address;
}

std::string brokerName(const BrokerAddress& address)
{
    // A host holding a colon is taken as IPv6 and put back in brackets, so the name is in the form
    // parseBrokerAddress accepts.
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

void checkBrokerSecurity(const BrokerSecurity& security)
{
    if (!security.passwordFile.empty() && security.username.empty())
        throw UsageError("--password-file needs --username: the broker checks the password of a user");
    if (!security.passwordFile.empty() && !security.tls() && !security.insecure)
        throw UsageError("refusing to send a password without TLS, where anyone on the way can read it: give the "
                         "broker's CA certificate with --cafile (and --cert/--key if the broker asks for a client "
                         "certificate), or --insecure to send it in clear anyway");
    if (security.cert.empty() != security.key.empty())
        throw UsageError("--cert and --key go together: give the client certificate and its private key");
    if (!security.cert.empty() && !security.tls())
        throw UsageError("a client certificate is used over TLS only: give the broker's CA certificate with --cafile");
}

std::string readPasswordFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file) {
        // errno is copied before building the message can change it; when it is zero the fixed
        // text is used.
        const int error = errno;
        throw UsageError("cannot read the password file '" + path + "': " +
                         (error != 0 ? std::strerror(error) : "it cannot be opened"));
    }
    std::string password;
    // Only the first line is read; a trailing carriage return from a CRLF file is removed so it
    // does not end up in the password.
    std::getline(file, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty())
        throw UsageError("the password file '" + path + "' holds no password: put the password on its first line");
    return password;
}

} // namespace kyrax
