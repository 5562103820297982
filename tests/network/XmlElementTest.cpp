// The document's own escaping and its two element helpers.
#include "KyraxXml.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace KyraxLibrary;

// Each case pairs a plain text with its escaped form, and the test checks both directions, so
// every escaped form must un-escape back to exactly its plain text.
struct EscapeCase {
    std::string plain;
    std::string escaped;
};

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EscapesAndComesBack)
{
    EXPECT_EQ(EscapeXML(GetParam().plain), GetParam().escaped);
    EXPECT_EQ(UnEscapeXML(GetParam().escaped), GetParam().plain);
}

// The cases show the escaping rule: letters and digits stay, and every other byte, the underscore
// included, becomes "_x" plus four lowercase hexadecimal digits of its value, so a space becomes
// _x0020. The last string is built with an explicit length of 2 so that its leading NUL byte is
// kept.
INSTANTIATE_TEST_SUITE_P(Texts, EscapeTest,
                         testing::Values(EscapeCase{"a b_c", "a_x0020b_x005fc"}, EscapeCase{"\xE9", "_x00e9"},
                                         EscapeCase{"Network_Line1", "Network_x005fLine1"},
                                         EscapeCase{"1.5 mm", "1_x002e5_x0020mm"}, EscapeCase{"", ""},
                                         EscapeCase{std::string("\0z", 2), "_x0000z"}));

// The cases show that an underscore takes up to five following characters, an "x" and four more,
// whose leading hexadecimal digits give one byte. For "_xzz41B", "zz41" starts with no digit, so
// the byte is 0 and "B" follows as plain text.
TEST(UnEscapeTest, ReadsWhatFollowsAnUnderscoreAsFarAsItIsHexadecimal)
{
    EXPECT_EQ(UnEscapeXML("_x41"), "A");          // fewer digits at the end
    EXPECT_EQ(UnEscapeXML("_xzz41B"), std::string("\0B", 2)); // no digit: 0
    EXPECT_EQ(UnEscapeXML("_x0141"), "A");        // low byte only
    EXPECT_EQ(UnEscapeXML("ab_"), std::string("ab\0", 3));
}

// Lets the unique_ptr free the writer with the libxml2 call when the inner block ends.
struct WriterCloser {
    void operator()(xmlTextWriter* w) const { xmlFreeTextWriter(w); }
};

// Writes one element into a fresh in-memory document and returns only that element with its
// trailing newline.
std::string written(const std::string& name, const std::string& value, bool escape)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    {
        // The inner block ends the writer's life before the buffer is read and freed, so the
        // buffer outlives the writer that writes into it.
        std::unique_ptr<xmlTextWriter, WriterCloser> writer(xmlNewTextWriterMemory(buffer, 0));
        xmlTextWriterStartDocument(writer.get(), nullptr, nullptr, nullptr);
        KyraxWriteXmlElement(writer.get(), name, value, escape);
        xmlTextWriterEndDocument(writer.get());
    }
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    // Searching for '<' from position 1 skips the XML declaration and lands on the element's
    // opening tag.
    return text.substr(text.find('<', 1));
}

TEST(WriteElementTest, WritesThe0xFFByteAsASpaceAndEscapesOnRequest)
{
    // Without escaping, the 0xFF byte turns into a space and the underscore stays as it is.
    EXPECT_EQ(written("Module_Name", "probe_1\xFF", false), "<Module_Name>probe_1 </Module_Name>\n");
    EXPECT_EQ(written("Network_Name", "Line 1", true), "<Network_Name>Line_x00201</Network_Name>\n");
    // With escaping off, the writer's own entity escaping still turns '<' into "&lt;".
    EXPECT_EQ(written("Device_Type", "a<b", false), "<Device_Type>a&lt;b</Device_Type>\n");
}

TEST(WriteElementTest, AValueXmlCannotHoldIsWrittenEscapedAndMarked)
{
    struct Case {
        std::string value;
        std::string element;
    };
    // Values that are not valid UTF-8 or hold a control character are escaped even with the flag
    // off and get escaped="1"; valid multi-byte UTF-8 and a tab pass unchanged.
    const std::vector<Case> cases = {
        {"\xE9t\xE9", "<Module_Name escaped=\"1\">_x00e9t_x00e9</Module_Name>\n"},      // not UTF-8
        {"bell\x07", "<Module_Name escaped=\"1\">bell_x0007</Module_Name>\n"},             // control character
        {"\xC3\xA9\xC3", "<Module_Name escaped=\"1\">_x00c3_x00a9_x00c3</Module_Name>\n"}, // sequence cut short
        {"\xC0\xAF", "<Module_Name escaped=\"1\">_x00c0_x00af</Module_Name>\n"},           // overlong
        {"T\xC3\xAAte\t1", "<Module_Name>T\xC3\xAAte\t1</Module_Name>\n"},                // UTF-8 and a tab: as is
    };
    for (const Case& c : cases)
        EXPECT_EQ(written("Module_Name", c.value, false), c.element) << c.value;
}

TEST(WriteElementTest, AMissingWriterIsAWriteError)
{
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees a
    // std::runtime_error.
    EXPECT_THROW(
        {
            try {
                KyraxWriteXmlElement(nullptr, "Stroke", "1", false);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Error Writing XML document");
                throw;
            }
        },
        std::runtime_error);
}

TEST(ReadElementTest, GivesTheUnescapedTextOrNothing)
{
    const std::string document = "<r><a>Line_x00201</a><b/></r>";
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // The document has no whitespace between its tags, so the root's first child is element a
    // itself and not a text node.
    xmlNode* a = xmlDocGetRootElement(doc)->children;
    EXPECT_EQ(KyraxReadXmlElement(a), "Line 1");
    EXPECT_EQ(KyraxReadXmlElement(a->next), "");
    EXPECT_EQ(KyraxReadXmlElement(nullptr), "");
    xmlFreeDoc(doc);
}

// "probe_1" holds an underscore that an unconditional un-escape could read as the start of an
// escape, so KyraxReadXmlValue un-escapes only elements marked escaped="1".
TEST(ReadElementTest, AValueComesBackAsWrittenAndUnEscapedOnlyWhenMarked)
{
    const std::string document = "<r><a>probe_1</a><b escaped=\"1\">_x00e9t_x005f</b><c/></r>";
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    xmlNode* a = xmlDocGetRootElement(doc)->children;
    EXPECT_EQ(KyraxReadXmlValue(a), "probe_1");
    EXPECT_EQ(KyraxReadXmlValue(a->next), "\xE9t_");
    EXPECT_EQ(KyraxReadXmlElement(a->next), "\xE9t_") << "a reader that un-escapes every value reads it right too";
    EXPECT_EQ(KyraxReadXmlValue(a->next->next), "");
    xmlFreeDoc(doc);
}

} // namespace
