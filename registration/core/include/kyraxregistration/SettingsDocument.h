// The per-user settings document that the registration tool writes and the
// library reads: settings/networks/network elements, serial first, then
// Ethernet, then WIM.
#pragma once

#include <string>
#include <vector>

namespace KyraxRegistration {

struct SerialRegistration {
    std::string device;  // comport
    std::string baud;    // one of serialBaudChoices() but the first
    std::string networkName;
};

struct EthernetRegistration {
    std::string address;
    std::string mac;
    std::string moduleId;
    std::string networkName;
};

struct WimRegistration {
    std::string address;  // Bluetooth address
    std::string channel;  // RFCOMM channel
    std::string networkName;
};

struct Registrations {
    std::vector<SerialRegistration> serial;
    std::vector<EthernetRegistration> ethernet;
    std::vector<WimRegistration> wim;
};

// Registers a network in place of the one on the same port or address, or
// after the others of its kind.
void addOrReplace(Registrations& registrations, const SerialRegistration& serial);
void addOrReplace(Registrations& registrations, const EthernetRegistration& ethernet);
void addOrReplace(Registrations& registrations, const WimRegistration& wim);
// Removes every network on this port or address; returns how many.
std::size_t removeRegistrations(Registrations& registrations, const std::string& portOrAddress);

// "Not Registered" and the baud rates a serial port can be registered at.
const std::vector<std::string>& serialBaudChoices();
constexpr const char* NotRegistered = "Not Registered";

// $HOME/.MarventisMetrology/kyraxlibrarysettings.xml; empty without HOME.
std::string userSettingsPath();

// The whole document, as it is written.
std::string settingsDocumentText(const Registrations& registrations);

// Reads what a document holds, tolerantly: a missing or malformed file holds
// nothing, unknown elements and controller types are passed over.
Registrations readSettingsDocument(const std::string& path);
Registrations parseSettingsDocument(const std::string& text);
// True when the file exists but is not well-formed XML: writing would lose
// whatever it was meant to hold.
bool settingsFileIsMalformed(const std::string& path);

// Creates the directory (mode 0700) when missing and replaces the file.
// Throws std::runtime_error with the system's reason when it cannot.
void writeSettingsDocument(const std::string& path, const Registrations& registrations);

} // namespace KyraxRegistration
