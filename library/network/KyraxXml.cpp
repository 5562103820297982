#include "KyraxXml.h"

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cstdio>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

bool isAsciiAlphanumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string EscapeXML(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiAlphanumeric(byte)) {
            escaped += c;
        } else {
            char code[7];
            std::snprintf(code, sizeof code, "_x%04x", static_cast<unsigned>(byte));
            escaped += code;
        }
    }
    return escaped;
}

std::string UnEscapeXML(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '_') {
            plain += text[i++];
            continue;
        }
        // "_x" then up to four hexadecimal digits; the scan resumes six
        // bytes after the underscore whatever those bytes were.
        unsigned value = 0;
        for (std::size_t d = i + 2; d < i + 6 && d < text.size(); ++d) {
            const int digit = hexDigitValue(text[d]);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        plain += static_cast<char>(value & 0xFF);
        i += 6;
    }
    return plain;
}

void KyraxWriteXmlElement(xmlTextWriter* writer, const std::string& name, const std::string& value, bool escape)
{
    std::string text = value;
    for (char& c : text) {
        if (static_cast<unsigned char>(c) == 0xFF)
            c = ' ';
    }
    if (escape)
        text = EscapeXML(text);
    if (writer == nullptr ||
        xmlTextWriterWriteElement(writer, reinterpret_cast<const xmlChar*>(name.c_str()),
                                  reinterpret_cast<const xmlChar*>(text.c_str())) < 0)
        throw std::runtime_error("Error Writing XML document");
}

std::string KyraxReadXmlElement(xmlNode* element)
{
    if (element == nullptr || element->children == nullptr)
        return {};
    xmlChar* content = xmlNodeGetContent(element->children);
    if (content == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return UnEscapeXML(text);
}

} // namespace KyraxLibrary
