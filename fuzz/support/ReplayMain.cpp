// A main for the harnesses where the fuzzing engine is not at hand (the gcc
// sanitizer build the test suite runs under): it replays every file of the
// corpus directories given, then a fixed number of mutations of them drawn
// from a seeded generator, so that every run tries the same inputs. A
// finding aborts the program (the sanitizers, or a broken property) with the
// input's description on standard error.
//
//   fuzz_<harness> [--mutations N] [--seed S] DIR...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The sanitizers' runtimes call this before they end the program; absent
// without them.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using Input = std::vector<std::uint8_t>;

// xorshift64*: small, and the same sequence on every machine.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : std::size_t(next() % bound); }

private:
    std::uint64_t state;
};

Input readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte values that sit on the edges parsers test: lengths, signs, echoes.
constexpr std::uint8_t EdgeBytes[] = {0x00, 0x01, 0x02, 0x20, 0x21, 0x7F, 0x80, 0xF0, 0xFE, 0xFF};

Input mutate(const Input& base, const std::vector<Input>& corpus, Generator& random)
{
    Input out = base;
    const std::size_t changes = 1 + random.below(4);
    for (std::size_t change = 0; change < changes; ++change) {
        const std::size_t at = random.below(out.size() + 1);
        switch (random.below(7)) {
        case 0: // flip one bit
            if (!out.empty())
                out[std::min(at, out.size() - 1)] ^= std::uint8_t(1u << random.below(8));
            break;
        case 1: // an edge value
            if (!out.empty())
                out[std::min(at, out.size() - 1)] = EdgeBytes[random.below(sizeof EdgeBytes)];
            break;
        case 2: // insert a byte
            out.insert(out.begin() + std::ptrdiff_t(at), std::uint8_t(random.next()));
            break;
        case 3: // erase a run
            if (at < out.size())
                out.erase(out.begin() + std::ptrdiff_t(at),
                          out.begin() + std::ptrdiff_t(std::min(out.size(), at + 1 + random.below(8))));
            break;
        case 4: // cut the end off
            out.resize(at);
            break;
        case 5: { // repeat a run
            if (at < out.size()) {
                const std::size_t length = std::min(out.size() - at, 1 + random.below(16));
                const Input run(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + length));
                out.insert(out.begin() + std::ptrdiff_t(at), run.begin(), run.end());
            }
            break;
        }
        case 6: { // splice in the tail of another input
            const Input& other = corpus[random.below(corpus.size())];
            const std::size_t from = random.below(other.size() + 1);
            out.resize(at);
            out.insert(out.end(), other.begin() + std::ptrdiff_t(from), other.end());
            break;
        }
        }
    }
    return out;
}

// What the finding handlers need, set before each run; plain pointers so
// that a signal handler may read them.
const Input* currentInput = nullptr;
char findingPath[4096] = "finding";

// Runs inside a signal handler or a dying sanitizer: only async-signal-safe
// calls.
void saveCurrentInput()
{
    if (currentInput == nullptr)
        return;
    const int fd = ::open(findingPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    if (!currentInput->empty())
        (void)!::write(fd, currentInput->data(), currentInput->size());
    ::close(fd);
    const char note[] = "the input of this finding is in ";
    (void)!::write(STDERR_FILENO, note, sizeof note - 1);
    (void)!::write(STDERR_FILENO, findingPath, std::strlen(findingPath));
    (void)!::write(STDERR_FILENO, "\n", 1);
}

void onFatalSignal(int signal)
{
    saveCurrentInput();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void watchForFindings(const char* program)
{
    const std::string name = "finding-" + std::filesystem::path(program).filename().string();
    std::snprintf(findingPath, sizeof findingPath, "%s", name.c_str());
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(saveCurrentInput);
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::signal(signal, onFatalSignal);
}

void run(const Input& input)
{
    currentInput = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    currentInput = nullptr;
}

[[noreturn]] void usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--mutations N] [--seed S] CORPUS-DIR...\n", program);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t mutations = 2000;
    std::uint64_t seed = 1;
    std::vector<std::filesystem::path> directories;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--mutations" || argument == "--seed") && i + 1 < argc) {
            const unsigned long long value = std::strtoull(argv[++i], nullptr, 10);
            if (argument == "--mutations")
                mutations = std::size_t(value);
            else
                seed = value;
        } else if (!argument.empty() && argument[0] == '-') {
            usage(argv[0]);
        } else {
            directories.emplace_back(argument);
        }
    }
    if (directories.empty())
        usage(argv[0]);
    watchForFindings(argv[0]);

    std::vector<std::filesystem::path> files;
    for (const auto& directory : directories) {
        if (!std::filesystem::is_directory(directory)) {
            std::fprintf(stderr, "%s: %s is not a corpus directory\n", argv[0], directory.c_str());
            return 2;
        }
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    // Directory order differs between file systems; the runs must not.
    std::sort(files.begin(), files.end());
    std::vector<Input> corpus;
    for (const auto& file : files) {
        corpus.push_back(readFile(file));
        run(corpus.back());
    }
    if (corpus.empty())
        corpus.emplace_back();

    Generator random(seed);
    for (std::size_t mutation = 0; mutation < mutations; ++mutation) {
        const Input input = mutate(corpus[random.below(corpus.size())], corpus, random);
        run(input);
    }
    std::printf("%zu corpus inputs and %zu mutations ran without a finding\n", files.size(),
                mutations);
    return 0;
}
