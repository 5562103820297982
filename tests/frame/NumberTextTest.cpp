// Numbers in texts: what is kept of a text, where reading stops, what fails,
// and that '.' stays the decimal point whatever the process locale.
#include "KyraxUtilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

using namespace KyraxLibrary;

namespace {

struct IntCase {
    const char* text;
    int expected;
};

const IntCase kIntCases[] = {
    {"V1.5", 1},
    {"12.7", 12},
    {"-42", -42},
    {"  17 mm", 17},
    {"1 234", 1234},
    {"+5", 5},
    {"007", 7},
    {"a1b2c3", 123},
    {"0x2112", 2112},
    {"1-2", 1},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
};

struct DoubleCase {
    const char* text;
    double expected;
};

const DoubleCase kDoubleCases[] = {
    {"  -0.25mm", -0.25},
    {"1.5", 1.5},
    {"V2", 2.0},
    {"12.", 12.0},
    {".5", 0.5},
    {"-.5", -0.5},
    {"1.2.3", 1.2},
    {"3,25", 325.0},  // a comma is never a decimal point
    {"1e3", 13.0},    // the exponent letter is dropped with the other letters
    {"2147483648", 2147483648.0},
};

// Texts in which nothing is left that can start a number, or whose number
// does not fit the type.
const char* const kBadIntTexts[] = {
    "abc", "", "-", ".5", "--1", "2147483648", "-2147483649", "4294967296", "99999999999",
};
const std::string kTooLargeForDouble = "1" + std::string(400, '0');
const char* const kBadDoubleTexts[] = {"abc", "", "-", ".", "-.", "mm"};

struct ToTextCase {
    double value;
    int precision;
    const char* expected;
};

const ToTextCase kToTextCases[] = {
    {3.25, 3, "3.25"},
    {1.0 / 3.0, 4, "0.3333"},
    {1234567.5, 10, "1234567.5"},  // never grouped
    {1234567.5, 3, "1.23e+06"},
    {-0.25, 6, "-0.25"},
    {2.0, 6, "2"},
    {0.5, 0, "0.5"},
    {1e-5, 6, "1e-05"},
};

void expectParseFailure(const std::string& text, bool asInteger)
{
    try {
        if (asInteger)
            ADD_FAILURE() << "\"" << text << "\" read as " << KyraxNumberStrToInt(text);
        else
            ADD_FAILURE() << "\"" << text << "\" read as " << KyraxNumberStrToDouble(text);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to parse number.") << text;
    }
}

void expectAllConversions()
{
    for (const auto& c : kIntCases)
        EXPECT_EQ(KyraxNumberStrToInt(c.text), c.expected) << "\"" << c.text << "\"";
    for (const auto& c : kDoubleCases)
        EXPECT_DOUBLE_EQ(KyraxNumberStrToDouble(c.text), c.expected) << "\"" << c.text << "\"";
    for (const char* text : kBadIntTexts)
        expectParseFailure(text, true);
    for (const char* text : kBadDoubleTexts)
        expectParseFailure(text, false);
    expectParseFailure(kTooLargeForDouble, false);
    for (const auto& c : kToTextCases)
        EXPECT_EQ(KyraxNumberDoubleToStr(c.value, c.precision), c.expected) << c.value;
    // Values whose general form has no exponent: the exponent letter would be
    // filtered out on the way back.
    for (double value : {0.1, -1234.5678, 0.001, 98765.4321})
        EXPECT_EQ(KyraxNumberStrToDouble(KyraxNumberDoubleToStr(value, 17)), value);
}

TEST(NumberText, ConvertsInTheClassicLocale) { expectAllConversions(); }

// A locale that writes 1234.5 as "1.234,5", built here so that the test does
// not depend on the locales installed on the machine.
class CommaDecimalPoint : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::locale comma(std::locale::classic(), new CommaDecimalPoint);
        savedGlobal_ = std::locale::global(comma);
        savedOutput_ = std::cout.imbue(comma);
    }

    void TearDown() override
    {
        std::cout.imbue(savedOutput_);
        std::locale::global(savedGlobal_);
    }

private:
    std::locale savedGlobal_;
    std::locale savedOutput_;
};

TEST_F(CommaLocale, ConvertsWithADecimalPointAnyway)
{
    // The locale is really in effect for ordinary streams...
    std::ostringstream ordinary;
    ordinary << 1234.5;
    ASSERT_EQ(ordinary.str(), "1.234,5");
    std::ostringstream viaOutput;
    viaOutput.imbue(std::cout.getloc());
    viaOutput << 0.25;
    ASSERT_EQ(viaOutput.str(), "0,25");

    // ...and the library's conversions are unaffected by it.
    expectAllConversions();
}

} // namespace
