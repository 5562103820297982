/*
 * Finds the RFCOMM channel of a Bluetooth device by running "sdptool browse --xml" and parsing
 * what it prints. runProgram spawns the command with stdout on a pipe and stderr on /dev/null, and
 * gathers output until end of file or a time limit. findRfcommChannel parses the output only when
 * the program exited normally before that limit, whatever its exit status. rfcommChannelFromSdpXml
 * drops the first line, parses the rest with libxml2 and searches attribute 4 of each record for a
 * sequence naming RFCOMM; -1 means that no channel was found at some step.
 */
#include "kyraxregistration/SdpRecords.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that the spawned child inherits the caller's environment.
extern char** environ;

namespace KyraxRegistration {

namespace {

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Matches only element nodes, so text and comment nodes between elements are skipped.
bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A hexadecimal attribute ("0x0004", "0x03"); nothing when absent or not a number.
std::optional<long> hexAttribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    const char* text = reinterpret_cast<const char*>(value);
    char* end = nullptr;
    errno = 0;
    // Base 16 accepts an optional "0x" prefix; the number counts only when the whole string was
    // consumed and no overflow was reported, so "0x03" gives 3 while "3z" or "" give nothing. The
    // value is freed only after parsing because `text` points into it.
    const long number = std::strtol(text, &end, 16);
    const bool parsed = end != text && *end == '\0' && errno == 0;
    xmlFree(value);
    return parsed ? std::optional<long>(number) : std::nullopt;
}

// In the protocol descriptor list, the sequence whose uuid is RFCOMM (3)
// carries the channel in its uint8.
int channelInSequences(xmlNode* parent)
{
    for (xmlNode* sequence = parent->children; sequence; sequence = sequence->next) {
        if (!named(sequence, "sequence"))
            continue;
        // A uuid of 3 marks the sequence as RFCOMM and the last uint8 seen is its channel; a
        // sequence lacking either is searched recursively, depth first, and the first match found
        // wins.
        bool rfcomm = false;
        std::optional<long> channel;
        for (xmlNode* item = sequence->children; item; item = item->next) {
            if (named(item, "uuid") && hexAttribute(item, "value") == 3)
                rfcomm = true;
            else if (named(item, "uint8"))
                channel = hexAttribute(item, "value");
        }
        if (rfcomm && channel)
            return static_cast<int>(*channel);
        if (const int nested = channelInSequences(sequence); nested >= 0)
            return nested;
    }
    return -1;
}

} // namespace

int rfcommChannelFromSdpXml(const std::string& sdptoolOutput)
{
    // The first line of sdptool's output comes before the XML; output without a newline holds no
    // XML.
    const std::size_t firstLineEnd = sdptoolOutput.find('\n');
    if (firstLineEnd == std::string::npos)
        return -1;
    const std::string xml = sdptoolOutput.substr(firstLineEnd + 1);
    constexpr int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
    std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "sdp.xml", nullptr, options));
    // sdptool declares no document type; one that does is not its output,
    // and its entities are not to be trusted.
    xmlNode* root = doc && !doc->intSubset ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root)
        return -1;
    // sdptool prints one record, or several under a common parent.
    std::vector<xmlNode*> records;
    // The root may itself be a record, and its direct children are checked too, so a single record
    // and a list under a common parent are both covered; records nested deeper are not looked at.
    if (named(root, "record"))
        records.push_back(root);
    for (xmlNode* node = root->children; node; node = node->next)
        if (named(node, "record"))
            records.push_back(node);
    // The first record whose attribute with id 4 yields a channel decides the result.
    for (xmlNode* record : records)
        for (xmlNode* attribute = record->children; attribute; attribute = attribute->next)
            if (attribute->type == XML_ELEMENT_NODE && hexAttribute(attribute, "id") == 4)
                if (const int channel = channelInSequences(attribute); channel >= 0)
                    return channel;
    return -1;
}

ProgramOutput runProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit)
{
    ProgramOutput result;
    int pipeFds[2];
    // With an empty argv or a failed pipe, the default ProgramOutput is returned and nothing is
    // started.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end is duplicated onto the child's stdout; the duplicate does not carry O_CLOEXEC,
    // so it survives exec while both original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]; the pointers in args point into the strings of argv,
    // which outlive the call.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent has closed its write end before reading, so read reports end of file once the
    // child closes its stdout or exits.
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return result;
    }
    // One deadline covers the whole read loop, however many chunks arrive.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool open = true;
    while (open) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{pipeFds[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        // A timeout or a poll error stops reading with `open` still true, which leads to the kill
        // below.
        if (polled <= 0)
            break;
        char chunk[4096];
        const ssize_t got = ::read(pipeFds[0], chunk, sizeof chunk);
        if (got > 0)
            result.out.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            open = false;
    }
    ::close(pipeFds[0]);
    // A child still running at the deadline is killed, and either way it is reaped so that no
    // zombie remains; waitpid is retried after EINTR.
    if (open)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The result counts as finished only when the output reached its end and the child exited
    // normally; exitStatus is -1 after death by a signal, the SIGKILL above included.
    result.finished = !open && WIFEXITED(status);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

int findRfcommChannel(const std::string& bluetoothAddress, std::chrono::milliseconds limit)
{
    // Any exit status of sdptool is accepted; only a timeout or an abnormal end gives -1 without
    // parsing.
    const ProgramOutput output = runProgram({"sdptool", "browse", "--xml", bluetoothAddress}, limit);
    if (!output.finished)
        return -1;
    return rfcommChannelFromSdpXml(output.out);
}

} // namespace KyraxRegistration
