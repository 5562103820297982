// The element helpers of network documents. Element names and network
// information values go through the library's own escaping, so any text
// (spaces, underscores, bytes above 127) makes a valid element name.
#pragma once

#include "KyraxEnumerations.h"

#include <string>

// libxml2's own types, declared here so this header needs no libxml2 headers.
typedef struct _xmlTextWriter xmlTextWriter;
typedef struct _xmlNode xmlNode;

namespace KyraxLibrary {

struct NetworkConfiguration;
class KyraxNetwork;

// Keeps ASCII letters and digits; every other byte, the underscore included,
// becomes "_x" and four lowercase hexadecimal digits (a space is "_x0020").
std::string EscapeXML(const std::string& text);
// The inverse of EscapeXML for its own output. At each '_' it skips two
// bytes, reads up to four hexadecimal digits (0 when there are none) and
// emits the number's low byte.
std::string UnEscapeXML(const std::string& text);

// Writes <name>value</name>, with every 0xFF byte of the value made a space
// and the value escaped when `escape` is set. A value to be written as it is
// that XML cannot hold as text (bytes that are not UTF-8, control characters
// such as 0x01, as device texts and callers' names may carry) is written
// escaped all the same, with the attribute escaped="1" so that a reader knows
// to un-escape it: the document stays readable and the value comes back
// byte for byte. Throws std::runtime_error "Error Writing XML document" when
// the writer fails.
void KyraxWriteXmlElement(xmlTextWriter* writer, const std::string& name, const std::string& value, bool escape);
// The un-escaped text of the element's first child; "" when it has none.
std::string KyraxReadXmlElement(xmlNode* element);
// A value written as it is: the text of the element's first child exactly
// as the document holds it, un-escaped only when the writer had to escape
// it (escaped="1"); "" when the element has no content.
std::string KyraxReadXmlValue(xmlNode* element);

// The Network_Information element of a network document: the network's type,
// speed, module count and description, each value escaped. The module list
// must not change while it counts the modules (Save holds it still).
void SaveNetworkInfo(xmlTextWriter* writer, NetworkConfiguration* config);
// Reads the children of a Network_Information element, from firstChild on:
// Network_Name becomes the network's description and Network_Speed is put
// into `speed`; the others are not read back. Throws std::runtime_error
// "StringToEnum Conversion Error" for a speed text that names no speed.
void loadnetwork(KyraxNetwork* network, xmlNode* firstChild, eNetSpeed& speed);

} // namespace KyraxLibrary
