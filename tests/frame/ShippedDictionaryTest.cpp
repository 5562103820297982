// The dictionary that ships with the library describes every named code, in
// the exact file format the loader reads.
#include "CerrCapture.h"
#include "ErrorCodeList.h"

#include "KyraxErrors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

using namespace KyraxLibrary;
using KyraxLibraryTests::CerrCapture;
using KyraxLibraryTests::kNamedErrorCodes;

namespace {

const std::string kShippedDictionary = std::string(KYRAX_SOURCE_DIR) + "/data/ErrLang_en.dat";

// Reads the whole file as raw bytes. Binary mode keeps any CR bytes, so the LF-only check below
// can see them. A file that cannot be opened gives an empty string, which the first test stops on
// with ASSERT_FALSE.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool allDigits(const std::string& text)
{
    // An empty code field counts as not a number, so a line that starts with a tab fails the
    // check.
    if (text.empty())
        return false;
    for (char c : text) {
        // The cast to unsigned char keeps std::isdigit defined for bytes above 0x7F.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

TEST(ShippedDictionary, EveryLineIsADecimalCodeTabAndSentence)
{
    const std::string content = readFile(kShippedDictionary);
    ASSERT_FALSE(content.empty()) << kShippedDictionary;
    EXPECT_EQ(content.back(), '\n') << "the last entry ends with a line feed";
    EXPECT_EQ(content.find('\r'), std::string::npos) << "lines end with LF only";

    std::set<int> named;
    for (const auto& code : kNamedErrorCodes)
        named.insert(code.code);

    std::set<int> seen;
    std::istringstream lines(content);
    std::string line;
    // getline drops each LF. Because the content must end in LF, no empty last piece is read. A
    // blank line anywhere else has no tab, so it stops the test at the next check.
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        const std::string code = line.substr(0, tab);
        // Everything after the first tab. The check at 71 then rejects a second tab in the
        // sentence.
        const std::string description = line.substr(tab + 1);
        ASSERT_TRUE(allDigits(code));
        const int value = std::stoi(code);
        EXPECT_TRUE(named.count(value)) << "not a named code";
        EXPECT_TRUE(seen.insert(value).second) << "duplicate code";
        // The sentence must be longer than ten characters, so a bare stub such as "Error." fails.
        ASSERT_GT(description.size(), 10u);
        EXPECT_EQ(description.find('\t'), std::string::npos);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(description.front())));
        EXPECT_EQ(description.back(), '.');
    }
    // Each line was already checked to be a named code with no repeats. The equality adds that no
    // named code is missing.
    EXPECT_EQ(seen, named);
}

TEST(ShippedDictionary, DescribesEveryNamedCodeThroughTheLibrary)
{
    // Saves the caller's dictionary path so that it can be put back at the end.
    std::optional<std::string> savedPath;
    if (const char* path = std::getenv("KYRAX_ERROR_DICTIONARY"))
        savedPath = path;
    setenv("KYRAX_ERROR_DICTIONARY", kShippedDictionary.c_str(), 1);
    // Cleared so that the lookups below must go through the file just named, not through entries
    // already held.
    clearErrorDictionary();

    {
        // Any text written to std::cerr while the codes are described fails the check at 93.
        CerrCapture errors;
        for (const auto& code : kNamedErrorCodes) {
            const std::string description = GetErrorDescriptionInternal(code.code);
            EXPECT_FALSE(description.empty()) << code.name;
            EXPECT_NE(description, "Unknown Error") << code.name;
        }
        EXPECT_EQ(errors.text(), "");
    }
    // One entry per named code is held, so the loader took every line of the file.
    EXPECT_EQ(kyraxErrorDictionary.size(), std::size(kNamedErrorCodes));

    // Cleared again and the variable restored, so that later tests see their own dictionary
    // setting.
    clearErrorDictionary();
    if (savedPath)
        setenv("KYRAX_ERROR_DICTIONARY", savedPath->c_str(), 1);
    else
        unsetenv("KYRAX_ERROR_DICTIONARY");
}

} // namespace
