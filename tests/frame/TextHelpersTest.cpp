// Cleaning and splitting texts that come from devices and settings files.
#include "KyraxUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KyraxLibrary;
using namespace std::string_literals;

namespace {

// Blanks, tabs and NULs are dropped from both ends. A NUL inside the text becomes a blank, and a
// trailing CR LF is kept because it is not one of the dropped characters.
TEST(TextHelpers, TrimDropsBlanksTabsAndNulsAtBothEnds)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"  abc\t", "abc"},
        {"\t a b \t", "a b"},
        {"ab\0\0"s, "ab"},
        {"\0x\0"s, "x"},
        {"a\0b"s, "a b"},  // an inner NUL becomes a blank
        {"   ", ""},
        {"\0\0"s, ""},
        {"", ""},
        {"a\r\n", "a\r\n"},  // line ends are content
    };
    // The message quotes the input, so a failing case is easy to find.
    for (const auto& c : cases)
        EXPECT_EQ(StringTrim(c.text), c.expected) << "\"" << c.text << "\"";
}

// A delimiter ends the current piece only when that piece holds something; otherwise it becomes
// the first character of the next piece. Trace of ":::a": the first ':' goes into the empty piece,
// the second ends ":", the third starts a new piece, and 'a' makes it ":a".
TEST(TextHelpers, SplitNeverProducesAnEmptyPiece)
{
    using Pieces = std::vector<std::string>;
    const struct {
        std::string text;
        Pieces expected;
    } cases[] = {
        {"a:b", {"a", "b"}},
        {"a:b:c", {"a", "b", "c"}},
        {"a:", {"a"}},
        {"", {}},
        {"abc", {"abc"}},
        // a delimiter met while the piece is empty starts the next piece
        {"a::b", {"a", ":b"}},
        {":a", {":a"}},
        {":", {":"}},
        {"::", {":"}},
        {":::a", {":", ":a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringSplit(c.text, ':'), c.expected) << "\"" << c.text << "\"";
}

// Unlike trimming, a tab or line feed makes the text count as content.
TEST(TextHelpers, NullOrWhiteSpaceMeansOnlySpacesAndNuls)
{
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"\0 \0"s, true},
        {"\t", false},
        {"\n", false},
        {" a ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringIsNullOrWhiteSpace(c.text), c.expected) << "\"" << c.text << "\"";
}

TEST(TextHelpers, ToUpperChangesOnlyLetters)
{
    EXPECT_EQ(StringToUpper("abc1-x_Yz"), "ABC1-X_YZ");
    EXPECT_EQ(StringToUpper("module_identity"), "MODULE_IDENTITY");
    EXPECT_EQ(StringToUpper(""), "");
    // Bytes outside the ASCII letters, 0xE9 and 0x01 here, come back unchanged.
    EXPECT_EQ(StringToUpper("\xe9\x01"), "\xe9\x01");
}

} // namespace
