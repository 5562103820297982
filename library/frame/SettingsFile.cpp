// Reading the settings files: settings/networks/network elements, one network
// each, kind chosen by the controllertype attribute.
#include "KyraxNetworks.h"

#include "KyraxNetwork.h"
#include "KyraxNetworkRS232.h"
#include "KyraxNetworkVIVED.h"
#include "KyraxNetworkWIM.h"
#include "KyraxUtilities.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace KyraxLibrary {
namespace {

// Each deleter hands a libxml2 object to its own free function, so a unique_ptr holding it
// releases it on every early return of readSingleConfigurationFile.
struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

// std::call_once runs the version check and the parser set-up once per process, even when several
// threads read settings files at the same time; later calls do nothing.
void initialiseXmlParser()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LIBXML_TEST_VERSION
        xmlInitParser();
    });
}

// xmlNodeGetContent returns a new copy of the text of the node and all its descendants, which is
// freed here, or null, which gives an empty text.
std::string nodeText(xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Direct element children by name; a later child of the same name wins and the
// text is taken whole, untrimmed.
std::map<std::string, std::string> childTexts(xmlNode* network)
{
    std::map<std::string, std::string> children;
    for (xmlNode* child = network->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            children[reinterpret_cast<const char*>(child->name)] = nodeText(child);
    }
    return children;
}

// A child that is present wins even when its text is empty: an empty comport element gives ""
// rather than "/dev/ttyS0".
std::string valueOr(const std::map<std::string, std::string>& children, const char* name,
                    std::string fallback)
{
    auto found = children.find(name);
    return found == children.end() ? std::move(fallback) : found->second;
}

// A present child is parsed with KyraxNumberStrToInt, so "115200 baud" gives 115200, while "fast"
// throws out of readConfigurationFiles and leaves the networks appended before it in the list.
int numberOr(const std::map<std::string, std::string>& children, const char* name, int fallback)
{
    auto found = children.find(name);
    return found == children.end() ? fallback : KyraxNumberStrToInt(found->second);
}

void addNetwork(xmlNode* network, std::vector<std::unique_ptr<KyraxNetwork>>& networks)
{
    // An element without controllertype adds nothing and takes no index.
    xmlChar* attribute = xmlGetProp(network, reinterpret_cast<const xmlChar*>("controllertype"));
    if (!attribute)
        return;
    const std::string type = reinterpret_cast<const char*>(attribute);
    xmlFree(attribute);

    const auto children = childTexts(network);
    // The index is the list's length before this network is added. With two networks from the
    // per-user file, the system file's first network gets index 2.
    const int index = static_cast<int>(networks.size());
    const std::string name = valueOr(children, "networkname", "");
    // Only these three exact, case-sensitive types build a network; any other type is skipped
    // silently and takes no index.
    if (type == "RS232IM") {
        networks.push_back(std::make_unique<KyraxNetworkRS232>(
            index, name, valueOr(children, "comport", "/dev/ttyS0"),
            numberOr(children, "baud", 115200)));
    } else if (type == "VIVED") {
        networks.push_back(
            std::make_unique<KyraxNetworkVIVED>(index, name, valueOr(children, "address", "")));
    } else if (type == "WIM") {
        networks.push_back(std::make_unique<KyraxNetworkWIM>(
            index, name, valueOr(children, "address", ""), numberOr(children, "channel", 5)));
    }
}

} // namespace

std::string userSettingsFilePath()
{
    // Without HOME the path is empty, which readConfigurationFiles takes as "skip the per-user
    // file".
    const char* home = std::getenv("HOME");
    if (!home)
        return {};
    return std::string(home) + "/.MarventisMetrology/kyraxlibrarysettings.xml";
}

std::string systemSettingsFilePath()
{
    return "/etc/kyraxlibrarysettings.xml";
}

void readConfigurationFiles(std::vector<std::unique_ptr<KyraxNetwork>>& networks)
{
    const std::string user = userSettingsFilePath();
    if (!user.empty())
        readSingleConfigurationFile(user, networks);
    // The system file is always read, and its networks come after the per-user ones.
    readSingleConfigurationFile(systemSettingsFilePath(), networks);
}

void readSingleConfigurationFile(const std::string& path,
                                 std::vector<std::unique_ptr<KyraxNetwork>>& networks)
{
    initialiseXmlParser();
    // Settings files are local and trusted only so far: no network access,
    // no entity substitution, no DTD loading, and parse errors stay quiet.
    constexpr int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
    // A missing file or one that fails to parse gives null, adds nothing and prints nothing.
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(xmlReadFile(path.c_str(), nullptr, options));
    if (!doc)
        return;
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(doc.get()));
    if (!context)
        return;
    // The path is absolute, so only network elements under a root named settings count, and they
    // are visited in document order.
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(xmlXPathEvalExpression(
        reinterpret_cast<const xmlChar*>("/settings/networks/network"), context.get()));
    // The node set may be null when nothing matches.
    if (!result || !result->nodesetval)
        return;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        addNetwork(result->nodesetval->nodeTab[i], networks);
}

} // namespace KyraxLibrary
