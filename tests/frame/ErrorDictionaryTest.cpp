// The error dictionary: its file format, the messages for bad lines, the
// retry while the file is missing, and the one fill shared by all threads.
#include "CerrCapture.h"

#include "KyraxErrors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace KyraxLibrary;
using KyraxLibraryTests::CerrCapture;

namespace {

std::string fixture(const char* name) { return std::string(KYRAX_TEST_DATA_DIR) + "/" + name; }

std::string badLineMessage(const std::string& path)
{
    return "Unable to read the error dictionary :" + path + "\n";
}

// Every test starts from an empty dictionary and leaves the process's
// dictionary path as it found it.
class ErrorDictionary : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* path = std::getenv(kVariable))
            savedPath_ = path;
        clearErrorDictionary();
    }

    void TearDown() override
    {
        clearErrorDictionary();
        if (savedPath_)
            setenv(kVariable, savedPath_->c_str(), 1);
        else
            unsetenv(kVariable);
    }

    static void useFile(const std::string& path) { setenv(kVariable, path.c_str(), 1); }

    static constexpr const char* kVariable = "KYRAX_ERROR_DICTIONARY";

private:
    std::optional<std::string> savedPath_;
};

struct EntryCase {
    int code;
    const char* description;
};

TEST_F(ErrorDictionary, ReadsEntriesAsTheFileFormatDefines)
{
    useFile(fixture("dictionary_entries.dat"));
    CerrCapture errors;

    const EntryCase cases[] = {
        {0x2112, "The reading is below the measuring range."}, // CR LF: the CR is dropped
        {2112, "Code written in hexadecimal."},                // 0x2112: its digits, read as decimal
        {255, "No complete reply arrived in time."},           // a later duplicate replaces
        {-7, "A negative code."},
        {12, "A code with a fraction."},                       // 12.7 reads as 12
        {5, "Two carriage returns.\r"},                        // only one CR is dropped
        {6, ""},                                               // an entry with an empty text
        {7, "The last line has no line feed."},
        {9, "Unknown Error"},                                  // the line began with a TAB
        {0, "Unknown Error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetErrorDescriptionInternal(c.code), c.description) << "code " << c.code;

    EXPECT_EQ(kyraxErrorDictionary.size(), 8u);
    EXPECT_EQ(errors.text(), "") << "lines without a code are skipped silently";
}

TEST_F(ErrorDictionary, ReportsEachUnreadableCodeAndKeepsTheOtherLines)
{
    const std::string path = fixture("dictionary_bad_codes.dat");
    useFile(path);
    CerrCapture errors;

    EXPECT_EQ(GetErrorDescriptionInternal(1), "First entry.");
    EXPECT_EQ(GetErrorDescriptionInternal(2), "Second entry.");
    EXPECT_EQ(GetErrorDescriptionInternal(3), "Third entry.");
    EXPECT_EQ(kyraxErrorDictionary.size(), 3u);
    // "abc", "-" and a code beyond 32 bits.
    EXPECT_EQ(errors.text(), badLineMessage(path) + badLineMessage(path) + badLineMessage(path));
}

TEST_F(ErrorDictionary, MissingFileGivesUnknownErrorAndIsTriedAgain)
{
    useFile(fixture("no_such_dictionary.dat"));
    CerrCapture errors;

    EXPECT_EQ(GetErrorDescriptionInternal(255), "Unknown Error");
    EXPECT_TRUE(kyraxErrorDictionary.empty());
    EXPECT_EQ(errors.text(), "");

    // The file appears later: the next lookup reads it.
    useFile(fixture("dictionary_entries.dat"));
    EXPECT_EQ(GetErrorDescriptionInternal(255), "No complete reply arrived in time.");
}

TEST_F(ErrorDictionary, IsFilledOnceThenKept)
{
    useFile(fixture("dictionary_entries.dat"));
    EXPECT_EQ(GetErrorDescriptionInternal(255), "No complete reply arrived in time.");

    useFile(fixture("dictionary_later.dat"));
    EXPECT_EQ(GetErrorDescriptionInternal(255), "No complete reply arrived in time.");
    EXPECT_EQ(GetErrorDescriptionInternal(4000), "Unknown Error");
}

TEST_F(ErrorDictionary, EmptiedByTheCallerIsReadAgain)
{
    useFile(fixture("dictionary_entries.dat"));
    EXPECT_EQ(GetErrorDescriptionInternal(255), "No complete reply arrived in time.");

    kyraxErrorDictionary.clear();
    useFile(fixture("dictionary_later.dat"));
    EXPECT_EQ(GetErrorDescriptionInternal(4000), "Only in the later file.");
}

TEST_F(ErrorDictionary, ExplicitLoadMergesAndReplaces)
{
    useFile(fixture("dictionary_entries.dat"));
    loadErrorDictionary();
    useFile(fixture("dictionary_later.dat"));
    loadErrorDictionary();

    EXPECT_EQ(GetErrorDescriptionInternal(255),
              "A later file that must not be read once the dictionary is filled.");
    EXPECT_EQ(GetErrorDescriptionInternal(4000), "Only in the later file.");
    EXPECT_EQ(GetErrorDescriptionInternal(-7), "A negative code.");
}

TEST_F(ErrorDictionary, FirstLookupsFromSeveralThreadsReadTheFileOnce)
{
    const std::string path = fixture("dictionary_bad_codes.dat");
    useFile(path);
    CerrCapture errors;

    constexpr int kThreads = 8;
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::vector<std::string> descriptions(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&descriptions, go, i] {
            // Released together so that the first lookups overlap; bounded
            // so that a lost start signal cannot hang the test.
            go.wait_for(std::chrono::seconds(10));
            descriptions[i] = GetErrorDescriptionInternal(1 + i % 3);
        });
    }
    start.set_value();
    for (auto& thread : threads)
        thread.join();

    const char* expected[] = {"First entry.", "Second entry.", "Third entry."};
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(descriptions[i], expected[i % 3]) << "thread " << i;
    // Each read of the file reports its three bad lines once.
    EXPECT_EQ(errors.text(), badLineMessage(path) + badLineMessage(path) + badLineMessage(path));
}

TEST_F(ErrorDictionary, PathComesFromTheEnvironmentOrTheInstalledFile)
{
    const std::string installed = "/usr/share/kyraxlinuxlibrary/languages/ErrLang_en.dat";
    useFile("/tmp/elsewhere/ErrLang_en.dat");
    EXPECT_EQ(errorDictionaryPath(), "/tmp/elsewhere/ErrLang_en.dat");
    useFile("");
    EXPECT_EQ(errorDictionaryPath(), installed);
    unsetenv(kVariable);
    EXPECT_EQ(errorDictionaryPath(), installed);
}

} // namespace
