/*
 * Sends the library's problem texts to a per-thread string while a ThreadErrorCapture lives on
 * that thread, and to standard error otherwise. Each capture saves the target it replaces and
 * restores it when destroyed, so captures on one thread nest and must end in reverse order.
 * lines() splits what was captured and passes each line through withSystemWords.
 */
#include "ErrorCapture.h"

#include "KyraxProblemReport.h"

#include <cctype>
#include <cstring>
#include <iostream>
#include <sstream>

namespace kyrax {

namespace {

thread_local std::string* threadTarget = nullptr;

} // namespace

ErrorRouting::ErrorRouting()
{
    // The sink runs on the thread that reports, so threadTarget is that thread's own capture.
    KyraxLibrary::setProblemSink([](const KyraxLibrary::KyraxProblem& problem) {
        // A capture belongs to the thread that reports, so it needs no lock.
        if (threadTarget) {
            threadTarget->append(problem.Text).push_back('\n');
            return;
        }
        std::cerr << problem.Text << std::endl;
    });
}

ErrorRouting::~ErrorRouting()
{
    // Installing an empty sink drops the lambda.
    KyraxLibrary::setProblemSink({});
}

ThreadErrorCapture::ThreadErrorCapture() : previous(threadTarget)
{
    threadTarget = &captured;
}

ThreadErrorCapture::~ThreadErrorCapture()
{
    threadTarget = previous;
}

std::vector<std::string> ThreadErrorCapture::lines() const
{
    std::vector<std::string> found;
    std::istringstream text(captured);
    for (std::string line; std::getline(text, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            found.push_back(withSystemWords(line));
    return found;
}

std::string withSystemWords(const std::string& line)
{
    const std::size_t end = line.find_last_not_of(" \t\r");
    if (end == std::string::npos)
        return line;
    std::size_t start = end + 1;
    // Steps back over the digits that end the line; start is left at the first of them.
    while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1])))
        --start;
    // A number that is the end of a word (an identity, an address) is no
    // error number.
    if (start > end || start == 0 || (line[start - 1] != ' ' && line[start - 1] != ':') || end - start > 5)
        return line;
    const int number = std::stoi(line.substr(start, end + 1 - start));
    // strerror gives its own text for 0, so 0 is named here instead.
    const std::string words = number == 0 ? "no system error" : std::strerror(number);
    return line.substr(0, end + 1) + " (" + words + ")";
}

} // namespace kyrax
