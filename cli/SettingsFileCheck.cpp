/*
 * Checks an XML file named on the command line in order. A stat checks that it exists and what
 * kind it is, an open checks read permission, and a libxml2 parse checks that it is well-formed.
 * Each failure becomes a UsageError naming the file's kind, its path and a reason. The parse runs
 * with libxml2's own error and warning output off and network access disabled, and the parser's
 * last error supplies the line and message.
 */
#include "SettingsFileCheck.h"

#include "Failure.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kyrax {

namespace {

// Strips trailing newlines, spaces and periods from libxml2's message, so it fits mid-sentence
// before "; fix it".
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void checkWellFormed(const std::string& path, const std::string& fileKind)
{
    // The context is owned, so it is freed on every path, throws included.
    const std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!parser)
        throw CommandFailure("checking " + fileKind + " " + path + ": out of memory");
    // NOERROR and NOWARNING keep libxml2 from printing on its own; NONET stops it fetching
    // anything over the network.
    constexpr int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlCtxtReadFile(parser.get(), path.c_str(), nullptr, options), &xmlFreeDoc);
    // Both a document and the well-formed flag are required to pass.
    if (document && parser->wellFormed)
        return;
    const xmlError* error = xmlCtxtGetLastError(parser.get());
    const int line = error && error->line > 0 ? error->line : 1;
    const std::string what = error && error->message ? trimmed(error->message) : "it cannot be parsed";
    throw UsageError(fileKind + " " + path + " is not well-formed XML at line " + std::to_string(line) + ": " +
                     what + "; fix it or name another file");
}

} // namespace

void checkSettingsFile(const std::string& path) { checkXmlFile(path, "the settings file"); }

void checkXmlFile(const std::string& path, const std::string& what)
{
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0)
        throw UsageError("cannot read " + what + " " + path + ": " + std::strerror(errno));
    // A directory is told apart from other non-regular files, so the message can suggest the XML
    // file inside it.
    if (S_ISDIR(facts.st_mode))
        throw UsageError(what + " " + path + " is not a file but a directory; name the XML file in it");
    if (!S_ISREG(facts.st_mode))
        throw UsageError(what + " " + path + " is not a regular file; name an XML file");
    // The open only proves the file can be read; its descriptor is closed at once and the parser
    // reopens the file by path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw UsageError("cannot read " + what + " " + path + ": " + std::strerror(errno));
    ::close(fd);
    checkWellFormed(path, what);
}

} // namespace kyrax
