/*
 * Escapes text for network documents and writes or reads single elements through libxml2.
 * EscapeXML keeps ASCII letters and digits and writes every other byte as "_x" and four hex
 * digits; UnEscapeXML reverses that. KyraxWriteXmlElement escapes on request, and also when the
 * value is not valid XML 1.0 text as checked by decodeUtf8 and isXmlText, in which case it adds
 * escaped="1". KyraxReadXmlValue un-escapes only when that mark is present, while
 * KyraxReadXmlElement always un-escapes, so each reader pairs with one way of writing.
 */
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
    // The -1 makes UnEscapeXML stop collecting digits at the first byte that is not hexadecimal.
    return -1;
}

// The attribute that marks a value the writer had to escape.
const char* const EscapedMark = "escaped";

// One UTF-8 sequence at text[i]: its code point and length, or length 0 when
// the bytes there are no valid sequence (overlong, surrogate, beyond U+10FFFF
// or cut short).
std::size_t decodeUtf8(const std::string& text, std::size_t i, unsigned long& codePoint)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned long minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Callers pass i below text.size(), so the subtraction cannot wrap; a sequence cut off by the
    // end of the text gives 0.
    if (text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03 from the lead, then (0x03 << 6) |
        // 0x29 = 0xE9, with length 2.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms; C0 80 decodes to 0, below 0x80, and fails.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Whether XML 1.0 can hold the text as character data of a UTF-8 document.
bool isXmlText(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        unsigned long c = 0;
        const std::size_t length = decodeUtf8(text, i, c);
        if (length == 0)
            return false;
        // The only C0 controls allowed are tab, LF and CR, and U+FFFE and U+FFFF are excluded. An
        // empty text passes.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

std::string firstChildText(xmlNode* element)
{
    if (element == nullptr || element->children == nullptr)
        return {};
    // Only the first child is read, not the whole subtree. The returned buffer is allocated by
    // libxml2 and must be released with xmlFree.
    xmlChar* content = xmlNodeGetContent(element->children);
    if (content == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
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
            // Seven bytes hold "_x", four digits and the terminator; a byte is at most 0xFF, so it
            // always fits, and '_' becomes "_x005f".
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
        // A short tail such as "_x4" at the end of the text stops at text.size() and yields byte
        // 0x04.
        for (std::size_t d = i + 2; d < i + 6 && d < text.size(); ++d) {
            const int digit = hexDigitValue(text[d]);
            if (digit < 0)
                break;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        plain += static_cast<char>(value & 0xFF);
        // This can step past the end; the while condition then ends the loop.
        i += 6;
    }
    return plain;
}

void KyraxWriteXmlElement(xmlTextWriter* writer, const std::string& name, const std::string& value, bool escape)
{
    std::string text = value;
    // 0xFF bytes become spaces before the check and the escaping, so such a value is never read
    // back with its 0xFF bytes.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) == 0xFF)
            c = ' ';
    }
    // The mark is only needed when escaping was not requested. A value escaped on request is read
    // with KyraxReadXmlElement, which un-escapes without looking for a mark.
    const bool marked = !escape && !isXmlText(text);
    if (escape || marked)
        text = EscapeXML(text);
    // A null writer throws the same message as a failed write.
    if (writer == nullptr)
        throw std::runtime_error("Error Writing XML document");
    const auto xmlName = reinterpret_cast<const xmlChar*>(name.c_str());
    const auto xmlValue = reinterpret_cast<const xmlChar*>(text.c_str());
    const bool written =
        marked ? xmlTextWriterStartElement(writer, xmlName) >= 0 &&
                     xmlTextWriterWriteAttribute(writer, reinterpret_cast<const xmlChar*>(EscapedMark),
                                                 reinterpret_cast<const xmlChar*>("1")) >= 0 &&
                     xmlTextWriterWriteString(writer, xmlValue) >= 0 && xmlTextWriterEndElement(writer) >= 0
               : xmlTextWriterWriteElement(writer, xmlName, xmlValue) >= 0;
    if (!written)
        throw std::runtime_error("Error Writing XML document");
}

// Use only for values written with escape set; unmarked plain text containing '_' would be
// mangled.
std::string KyraxReadXmlElement(xmlNode* element) { return UnEscapeXML(firstChildText(element)); }

std::string KyraxReadXmlValue(xmlNode* element)
{
    const std::string text = firstChildText(element);
    // The null check also keeps xmlHasProp from receiving a null element; firstChildText already
    // gives "" in that case.
    if (element == nullptr || xmlHasProp(element, reinterpret_cast<const xmlChar*>(EscapedMark)) == nullptr)
        return text;
    return UnEscapeXML(text);
}

} // namespace KyraxLibrary
