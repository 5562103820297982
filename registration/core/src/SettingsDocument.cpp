/*
 * Reads and writes the registrations file, an XML settings document whose networks element holds
 * one network per registration, with controllertype RS232IM, VIVED or WIM. Writing builds the text
 * by hand through escaped, element and network, and writeSettingsDocument creates missing
 * directories before replacing the file's content. Reading parses with libxml2 after a one-time
 * initialisation and maps the child elements of each network into Registrations. addOrReplace and
 * removeRegistrations edit the lists in memory, keyed by device or address, between a read and a
 * write.
 */
#include "kyraxregistration/SettingsDocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace KyraxRegistration {

namespace {

// Text as XML carries it: markup characters escaped, a carriage return kept
// as a reference (a parser would turn it into a line feed), control
// characters that XML cannot hold left out, and bytes that are not UTF-8
// replaced, so that one odd name cannot make the whole file unreadable.
std::string escaped(const std::string& text)
{
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\r': out += "&#13;"; break;
            default:
                if (c >= 0x20 || c == '\t' || c == '\n')
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The lead byte sets the length: 0xC2 to 0xDF two bytes, 0xF0 to 0xF4 four, other lead
        // bytes from 0xE0 three, and 0x80 to 0xC1 none, which means replacement. For "é" as 0xC3
        // 0xA9 the length is 2 and the second byte matches 10xxxxxx, so both bytes are copied.
        const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        bool valid = length != 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (bytes[i + k] & 0xC0) == 0x80;
        if (valid && length == 3)
            valid = !(c == 0xE0 && bytes[i + 1] < 0xA0) && !(c == 0xED && bytes[i + 1] >= 0xA0);
        if (valid && length == 4)
            valid = !(c == 0xF0 && bytes[i + 1] < 0x90) && !(c == 0xF4 && bytes[i + 1] >= 0x90);
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            // Only the lead byte is replaced and scanning resumes at the next byte, so "\xC3("
            // becomes U+FFFD followed by "(".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

void element(std::string& out, const char* indent, const char* name, const std::string& text)
{
    out += indent;
    // Empty text writes a self-closing element such as "<mac/>", which reads back as an empty
    // string.
    if (text.empty())
        out += std::string("<") + name + "/>\n";
    else
        out += std::string("<") + name + ">" + escaped(text) + "</" + name + ">\n";
}

void network(std::string& out, const char* type,
             std::initializer_list<std::pair<const char*, const std::string*>> children)
{
    out += std::string("  <network controllertype=\"") + type + "\">\n";
    // Children are written in the order given; each pointer must stay valid for the duration of
    // the call.
    for (const auto& [name, text] : children)
        element(out, "   ", name, *text);
    out += "  </network>\n";
}

void initialiseXmlParser()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // LIBXML_TEST_VERSION checks that the library in use matches its headers; call_once makes
        // that check and xmlInitParser run once, even when several threads read at the same
        // moment.
        LIBXML_TEST_VERSION
        xmlInitParser();
    });
}

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string nodeText(xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Direct element children; a later child of the same name wins, as the
// library reads them.
std::map<std::string, std::string> childTexts(xmlNode* network)
{
    std::map<std::string, std::string> children;
    for (xmlNode* child = network->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            children[reinterpret_cast<const char*>(child->name)] = nodeText(child);
    return children;
}

void addRegistration(xmlNode* network, Registrations& registrations)
{
    // A network without controllertype is skipped, as is any type other than the three handled
    // below.
    xmlChar* attribute = xmlGetProp(network, reinterpret_cast<const xmlChar*>("controllertype"));
    if (!attribute)
        return;
    const std::string type = reinterpret_cast<const char*>(attribute);
    xmlFree(attribute);
    // operator[] gives an empty string for a child that is missing, so a partial entry still
    // becomes a registration with empty fields.
    auto children = childTexts(network);
    if (type == "RS232IM")
        registrations.serial.push_back({children["comport"], children["baud"], children["networkname"]});
    else if (type == "VIVED")
        registrations.ethernet.push_back(
            {children["address"], children["mac"], children["moduleid"], children["networkname"]});
    else if (type == "WIM")
        registrations.wim.push_back({children["address"], children["channel"], children["networkname"]});
}

Registrations registrationsOf(xmlDoc* doc)
{
    Registrations registrations;
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    // A missing document or a root other than settings gives empty Registrations; when there are
    // several networks elements, all of them are read.
    if (!root || !named(root, "settings"))
        return registrations;
    for (xmlNode* networks = root->children; networks; networks = networks->next)
        if (named(networks, "networks"))
            for (xmlNode* network = networks->children; network; network = network->next)
                if (named(network, "network"))
                    addRegistration(network, registrations);
    return registrations;
}

// No network access, no entity substitution, no DTD loading, and quiet.
constexpr int ReadOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;

} // namespace

namespace {

template <typename Entry>
void putInPlace(std::vector<Entry>& entries, const Entry& entry, std::string Entry::*key)
{
    // The first entry whose key member equals the new entry's is overwritten in place, keeping the
    // order of the list; with no match the entry is appended.
    for (Entry& existing : entries)
        if (existing.*key == entry.*key) {
            existing = entry;
            return;
        }
    entries.push_back(entry);
}

template <typename Entry>
std::size_t eraseMatching(std::vector<Entry>& entries, const std::string& value, std::string Entry::*key)
{
    // Removes every matching entry, not only the first, and returns how many were removed.
    return std::erase_if(entries, [&](const Entry& entry) { return entry.*key == value; });
}

} // namespace

void addOrReplace(Registrations& registrations, const SerialRegistration& serial)
{
    putInPlace(registrations.serial, serial, &SerialRegistration::device);
}

void addOrReplace(Registrations& registrations, const EthernetRegistration& ethernet)
{
    putInPlace(registrations.ethernet, ethernet, &EthernetRegistration::address);
}

void addOrReplace(Registrations& registrations, const WimRegistration& wim)
{
    putInPlace(registrations.wim, wim, &WimRegistration::address);
}

std::size_t removeRegistrations(Registrations& registrations, const std::string& portOrAddress)
{
    // The same string is tried as a serial device and as an Ethernet or WIM address; the total
    // removed across the three lists is returned.
    return eraseMatching(registrations.serial, portOrAddress, &SerialRegistration::device) +
           eraseMatching(registrations.ethernet, portOrAddress, &EthernetRegistration::address) +
           eraseMatching(registrations.wim, portOrAddress, &WimRegistration::address);
}

const std::vector<std::string>& serialBaudChoices()
{
    // The first choice is NotRegistered, which registeredSerialRow turns into no row.
    static const std::vector<std::string> choices = {NotRegistered, "9600",   "19200",  "38400",
                                                     "57600",       "115200", "230400", "460800"};
    return choices;
}

std::string userSettingsPath()
{
    const char* home = std::getenv("HOME");
    // Without HOME the path is empty.
    if (!home)
        return {};
    return std::string(home) + "/.MarventisMetrology/kyraxlibrarysettings.xml";
}

std::string settingsDocumentText(const Registrations& registrations)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings>\n";
    // With no registrations an empty networks element is written, which reading turns back into
    // empty lists.
    if (registrations.serial.empty() && registrations.ethernet.empty() && registrations.wim.empty()) {
        out += " <networks/>\n</settings>\n";
        return out;
    }
    out += " <networks>\n";
    // Serial, Ethernet and WIM entries follow in that order, each with networkname as its first
    // child.
    for (const auto& serial : registrations.serial)
        network(out, "RS232IM",
                {{"networkname", &serial.networkName}, {"comport", &serial.device}, {"baud", &serial.baud}});
    for (const auto& ethernet : registrations.ethernet)
        network(out, "VIVED",
                {{"networkname", &ethernet.networkName},
                 {"address", &ethernet.address},
                 {"mac", &ethernet.mac},
                 {"moduleid", &ethernet.moduleId}});
    for (const auto& wim : registrations.wim)
        network(out, "WIM", {{"networkname", &wim.networkName}, {"address", &wim.address}, {"channel", &wim.channel}});
    out += " </networks>\n</settings>\n";
    return out;
}

Registrations readSettingsDocument(const std::string& path)
{
    initialiseXmlParser();
    // An unreadable or malformed file gives empty Registrations; settingsFileIsMalformed tells
    // such a file apart from a missing one.
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(xmlReadFile(path.c_str(), nullptr, ReadOptions));
    return registrationsOf(doc.get());
}

bool settingsFileIsMalformed(const std::string& path)
{
    // A file that access reports as absent is not malformed; only one that exists and fails to
    // parse counts.
    if (::access(path.c_str(), F_OK) != 0)
        return false;
    initialiseXmlParser();
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(xmlReadFile(path.c_str(), nullptr, ReadOptions));
    // Parsing alone decides; a well-formed document whose root is not settings is not reported as
    // malformed.
    return !doc;
}

Registrations parseSettingsDocument(const std::string& text)
{
    initialiseXmlParser();
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "settings.xml", nullptr, ReadOptions));
    return registrationsOf(doc.get());
}

void writeSettingsDocument(const std::string& path, const Registrations& registrations)
{
    // Every directory on the way that is missing is made private to its
    // owner, as the settings name the machine's devices.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        // The search starts at index 1 to skip a leading slash; for "/home/u/.M/k.xml" the
        // prefixes "/home", "/home/u" and "/home/u/.M" are made in turn, and directories that
        // already exist are left unchanged.
        const std::string directory = path.substr(0, slash);
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create the directory " + directory + ": " + std::strerror(errno));
    }
    // The file is truncated and rewritten in place, and given mode 0644 when it is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    const std::string text = settingsDocumentText(registrations);
    std::size_t written = 0;
    // Loops over partial writes and retries after EINTR; on failure the reason is copied before
    // close so that close cannot change errno in the message.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + reason);
        }
        written += static_cast<std::size_t>(n);
    }
    // A failed close is reported as well, since the result of earlier writes can show up there.
    if (::close(fd) != 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

} // namespace KyraxRegistration
