// A module's elements as a network document holds them, read back the way
// loading looks them up.
#pragma once

#include "KyraxModule.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <map>
#include <string>

namespace KyraxTest {

// Keyed by the element name upper-cased.
inline std::map<std::string, std::string> savedElements(KyraxLibrary::KyraxModule& module)
{
    // Writes the module's elements inside a Module root into an in-memory buffer.
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(writer, nullptr, nullptr, nullptr);
    xmlTextWriterStartElement(writer, BAD_CAST "Module");
    // The network's writer points at this buffer only for the length of SaveXML.
    module.Network()->XmlWriter = writer;
    module.SaveXML();
    // Cleared before the writer is freed, so the network is not left holding a freed writer.
    module.Network()->XmlWriter = nullptr;
    xmlTextWriterEndElement(writer);
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);

    std::map<std::string, std::string> elements;
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer),
                                  nullptr, nullptr, 0);
    // The buffer can be freed once parsed, because the document keeps its own copy.
    xmlBufferFree(buffer);
    // Output that does not parse gives an empty map.
    if (doc == nullptr)
        return elements;
    // Only direct element children of the root are kept. A repeated name keeps its last value.
    for (xmlNode* node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next)
        if (node->type == XML_ELEMENT_NODE)
            elements[KyraxLibrary::StringToUpper(reinterpret_cast<const char*>(node->name))] =
                KyraxLibrary::KyraxReadXmlElement(node);
    xmlFreeDoc(doc);
    return elements;
}

} // namespace KyraxTest
