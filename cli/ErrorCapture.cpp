#include "ErrorCapture.h"

#include <cctype>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>

namespace kyrax {

namespace {

thread_local std::string* threadTarget = nullptr;

} // namespace

// Unbuffered, so that every write reaches it at once and on the writer's
// own thread.
class ErrorRouting::Buffer : public std::streambuf {
public:
    explicit Buffer(std::streambuf* original) : original(original) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char letter = traits_type::to_char_type(c);
        return xsputn(&letter, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        if (threadTarget) {
            threadTarget->append(text, static_cast<std::size_t>(count));
            return count;
        }
        std::lock_guard guard(lock);
        return original->sputn(text, count);
    }

    int sync() override
    {
        std::lock_guard guard(lock);
        return original->pubsync();
    }

private:
    std::streambuf* original;
    std::mutex lock;
};

ErrorRouting::ErrorRouting() : routing(std::make_unique<Buffer>(std::cerr.rdbuf())), original(std::cerr.rdbuf())
{
    std::cerr.rdbuf(routing.get());
}

ErrorRouting::~ErrorRouting()
{
    std::cerr.rdbuf(original);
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
    while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1])))
        --start;
    // A number that is the end of a word (an identity, an address) is no
    // error number.
    if (start > end || start == 0 || (line[start - 1] != ' ' && line[start - 1] != ':') || end - start > 5)
        return line;
    const int number = std::stoi(line.substr(start, end + 1 - start));
    const std::string words = number == 0 ? "no system error" : std::strerror(number);
    return line.substr(0, end + 1) + " (" + words + ")";
}

} // namespace kyrax
