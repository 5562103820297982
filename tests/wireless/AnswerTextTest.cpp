// Cutting the tail off a hand tool's answer.
#include "WCM_DeviceSettingsBase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace KyraxLibrary;

namespace {

// Each case starts at position, stops at the first zero byte and drops one line end from the tail:
// a "\r\n" pair, or else a lone "\r" or "\n", so "ABC\n\n" keeps one "\n". Position 10 skips
// ">>>Buzzer ".
TEST(StringEnd, CutsAtZeroAndDropsOneLineEnd)
{
    using namespace std::string_literals;
    // Cases holding zero bytes need the s suffix, because a plain literal would end the
    // std::string at the first zero.
    const struct {
        std::string text;
        int position;
        std::string expected;
    } cases[] = {
        {">>>Buzzer TagTaken\r\n", 10, "TagTaken"},
        {">>>Buzzer TagTaken\n\r", 10, "TagTaken\n"},
        {">>>Buzzer Off\r\n\0\0\0"s, 10, "Off"},
        {">>>Buzzer Off\0junk\r\n"s, 10, "Off"},
        {"ABC\n\n", 0, "ABC\n"},
        {"ABC", 3, ""},
        {"\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringend(c.text, c.position), c.expected);
    }
}

// A position equal to the length gives an empty text; one past it throws, even on an empty text.
TEST(StringEnd, PositionBeyondTheTextThrowsOutOfRange)
{
    EXPECT_THROW(stringend("ABC", 4), std::out_of_range);
    EXPECT_THROW(stringend("", 1), std::out_of_range);
}

} // namespace
