// Saving a network's configuration as an XML document and loading it back.
//
// Network information values are escaped on writing and un-escaped on
// reading. Module values are written as they are and read back as they are:
// un-escaping them would turn a name such as "probe_1" into something else,
// and documents written before keep loading unchanged. The one exception is
// a module value XML cannot hold as text, which the writer escapes and marks
// (see KyraxWriteXmlElement).
#include "KyraxModule.h"
#include "KyraxNetwork.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "ModuleBuffered.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace KyraxLibrary {

namespace {

const char* const WriteError = "Error Writing XML document";
const char* const ReadError = "Error Reading XML document";

// No network access, no entity substitution and no DTD loading: a document
// is data, and must not make the library read other files or hosts.
constexpr int DocumentParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void initialiseXml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LIBXML_TEST_VERSION
        xmlInitParser();
    });
}

const xmlChar* xmlText(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

std::string nameOf(const xmlNode* node) { return StringToUpper(reinterpret_cast<const char*>(node->name)); }

bool isElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

void check(int writerResult)
{
    if (writerResult < 0)
        throw std::runtime_error(WriteError);
}

// The open writer lives in the network's configuration while the modules
// write their keys; it is freed and cleared however the save ends.
class OpenDocument {
public:
    OpenDocument(NetworkConfiguration* network, const std::string& path) : config(network)
    {
        writer = xmlNewTextWriterFilename(path.c_str(), 0);
        if (writer == nullptr)
            throw std::runtime_error(WriteError);
        config->XmlWriter = writer;
        check(xmlTextWriterSetIndent(writer, 1));
    }
    ~OpenDocument()
    {
        config->XmlWriter = nullptr;
        xmlFreeTextWriter(writer);
    }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    xmlTextWriter* writer = nullptr;

private:
    NetworkConfiguration* config;
};

// libxml2 writes its own account of a file it cannot open to standard error;
// the save reports that through its exception instead.
class QuietXmlErrors {
public:
    QuietXmlErrors() : handler(xmlGenericError), context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, ignore);
    }
    ~QuietXmlErrors() { xmlSetGenericErrorFunc(context, handler); }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    static void ignore(void*, const char*, ...) {}
    xmlGenericErrorFunc handler;
    void* context;
};

struct DocumentDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// What one child of the root asks of the load, in document order: the
// network information to apply, or one module to add with its saved keys.
struct LoadStep {
    xmlNode* information = nullptr;
    std::map<std::string, std::string> module;
};

const char* const IdentityKey = "MODULE_IDENTITY";
const char* const NameKey = "MODULE_NAME";

// Collects the steps and checks every value the load would fail on, before
// the network is touched.
std::vector<LoadStep> planLoad(xmlNode* root)
{
    std::vector<LoadStep> steps;
    for (xmlNode* child = root->children; child != nullptr; child = child->next) {
        if (!isElement(child))
            continue;
        const std::string name = nameOf(child);
        if (name == "NETWORK_INFORMATION") {
            for (xmlNode* item = child->children; item != nullptr; item = item->next)
                if (isElement(item) && nameOf(item) == "NETWORK_SPEED")
                    eNetSpeed_FromString(KyraxReadXmlElement(item));
            steps.push_back(LoadStep{child, {}});
        } else if (name == "MODULES") {
            for (xmlNode* saved = child->children; saved != nullptr; saved = saved->next) {
                if (!isElement(saved) || nameOf(saved).rfind("MODULE_", 0) != 0)
                    continue;
                LoadStep step;
                for (xmlNode* key = saved->children; key != nullptr; key = key->next)
                    if (isElement(key))
                        step.module[nameOf(key)] = KyraxReadXmlValue(key);
                if (step.module.count(IdentityKey) != 0)
                    steps.push_back(std::move(step));
            }
        }
    }
    return steps;
}

} // namespace

void SaveNetworkInfo(xmlTextWriter* writer, NetworkConfiguration* config)
{
    const int moduleCount = int(config->Modules.size());
    check(xmlTextWriterStartElement(writer, xmlText("Network_Information")));
    KyraxWriteXmlElement(writer, "Network_Type", eNetworkType_ToString(config->NetworkType), true);
    KyraxWriteXmlElement(writer, "Network_Speed", eNetSpeed_ToString(config->NetSpeed), true);
    KyraxWriteXmlElement(writer, "Module_Count", std::to_string(moduleCount), true);
    KyraxWriteXmlElement(writer, "Network_Name", config->Text(config->Description), true);
    check(xmlTextWriterEndElement(writer));
}

void loadnetwork(KyraxNetwork* network, xmlNode* firstChild, eNetSpeed& speed)
{
    NetworkConfiguration* config = network->Configuration();
    for (xmlNode* item = firstChild; item != nullptr; item = item->next) {
        if (!isElement(item))
            continue;
        const std::string name = nameOf(item);
        if (name == "NETWORK_NAME")
            config->setText(config->Description, KyraxReadXmlElement(item));
        else if (name == "NETWORK_SPEED")
            speed = eNetSpeed_FromString(KyraxReadXmlElement(item));
    }
}

void KyraxNetwork::Save(std::string path)
{
    // Held for the whole save: no module is removed while it is written, and
    // two saves of one network do not share the configuration's writer.
    std::lock_guard serial(operationLock);
    initialiseXml();
    const QuietXmlErrors quiet;
    OpenDocument document(config.get(), path);
    xmlTextWriter* writer = document.writer;
    check(xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr));
    check(xmlTextWriterStartElement(writer, xmlText(EscapeXML("Network_" + NetworkName()).c_str())));
    std::vector<KyraxModule*> modules;
    {
        // A notify may add a module meanwhile; the count written is that of
        // the modules written.
        std::lock_guard lock(moduleListLock);
        modules = config->Modules;
        SaveNetworkInfo(writer, config.get());
    }
    check(xmlTextWriterStartElement(writer, xmlText("Modules")));
    for (std::size_t position = 0; position < modules.size(); ++position) {
        KyraxModule* module = modules[position];
        check(xmlTextWriterStartElement(writer, xmlText(("Module_" + std::to_string(position)).c_str())));
        module->SaveXML();
        if (module->BufferedCapable()) {
            KyraxWriteXmlElement(writer, "KTUs", std::to_string(module->Buffered()->KTUs()), false);
            KyraxWriteXmlElement(writer, "Reading_Interval", std::to_string(module->Buffered()->ReadingInterval()),
                                 false);
            check(xmlTextWriterStartElement(writer, xmlText("Bufferred")));
            check(xmlTextWriterEndElement(writer));
        }
        if (module->DynamicCapable()) {
            check(xmlTextWriterStartElement(writer, xmlText("Dynamic")));
            check(xmlTextWriterEndElement(writer));
        }
        check(xmlTextWriterEndElement(writer));
    }
    check(xmlTextWriterEndElement(writer));
    check(xmlTextWriterEndElement(writer));
    check(xmlTextWriterEndDocument(writer));
}

void KyraxNetwork::Load(std::string path)
{
    initialiseXml();
    std::unique_ptr<xmlDoc, DocumentDeleter> doc(xmlReadFile(path.c_str(), nullptr, DocumentParseOptions));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr)
        throw std::runtime_error(ReadError);
    const std::vector<LoadStep> steps = planLoad(root);

    ClearModules();
    eNetSpeed speed = eNetSpeed::Low;
    for (const LoadStep& step : steps) {
        if (step.information != nullptr) {
            loadnetwork(this, step.information->children, speed);
            continue;
        }
        if (ModuleCount() >= MaximumAllowableNumberOfModules())
            continue;
        const std::string identity = step.module.at(IdentityKey);
        if (GetModuleByID(identity) != nullptr)
            continue;
        const auto name = step.module.find(NameKey);
        AddModule(identity, name == step.module.end() ? std::string() : name->second);
        // Looked up by identity rather than taken as the last in the list:
        // the list may have grown on another thread meanwhile.
        if (KyraxModule* added = GetModuleByID(identity))
            added->LoadXML(step.module);
    }
    if (SpeedAvailable(speed))
        setNetSpeed(speed);
}

} // namespace KyraxLibrary
