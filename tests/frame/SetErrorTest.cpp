// Folding a command result and a pair of raw readings into one code, and the
// exception that carries a code out of the library.
#include "KyraxErrors.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace KyraxLibrary;

namespace {

constexpr int kUnder = 0x8000;
constexpr int kOver = 0xFFFF;

struct SetErrorCase {
    int errorBefore;
    int first;
    int second;
    int commandError;
    int replyError;
    int expected;
};

std::ostream& operator<<(std::ostream& out, const SetErrorCase& c)
{
    return out << std::hex << "error 0x" << c.errorBefore << ", readings 0x" << c.first << "/0x"
               << c.second << ", command 0x" << c.commandError << ", reply 0x" << c.replyError;
}

class SetError : public ::testing::TestWithParam<SetErrorCase> {};

TEST_P(SetError, FoldsIntoOneCode)
{
    const SetErrorCase& c = GetParam();
    auto error = static_cast<eKyraxErrors>(c.errorBefore);
    setError(error, c.first, c.second, static_cast<eKyraxErrors>(c.commandError),
             static_cast<eKyraxErrors>(c.replyError));
    EXPECT_EQ(static_cast<int>(error), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetError,
    ::testing::Values(
        // readings alone
        SetErrorCase{0, 100, 200, 0, 0, 0},
        SetErrorCase{0, kUnder, 100, 0, 0, 0x2112},
        SetErrorCase{0, 100, kUnder, 0, 0, 0x2112},
        SetErrorCase{0, 0x1234, kOver, 0, 0, 0x2113},
        SetErrorCase{0, kOver, 0x1234, 0, 0, 0x2113},
        SetErrorCase{0, kUnder, kOver, 0, 0, 0x10001},
        SetErrorCase{0, kOver, kUnder, 0, 0, 0x10001},
        SetErrorCase{0, kUnder, kUnder, 0, 0, 0x2112},
        // a range condition already held combines with the other one
        SetErrorCase{0x2113, kUnder, 5, 0, 0, 0x10001},
        SetErrorCase{0x2112, 5, kOver, 0, 0, 0x10001},
        SetErrorCase{0x2112, kUnder, 5, 0, 0, 0x2112},
        SetErrorCase{0x2113, 5, kOver, 0, 0, 0x2113},
        SetErrorCase{0x2112, 1, 2, 0, 0, 0x2112},
        // any other held code is kept whatever the readings
        SetErrorCase{0x2105, kUnder, kOver, 0, 0, 0x2105},
        SetErrorCase{0x10001, 1, 2, 0, 0, 0x10001},
        SetErrorCase{0xFF, kUnder, 1, 0, 0, 0xFF},
        // a command error wins over everything
        SetErrorCase{0, kUnder, kOver, 0xFF, 0, 0xFF},
        SetErrorCase{0x2105, 1, 2, 0xFD, 0x2107, 0xFD},
        SetErrorCase{0, kUnder, 1, 0x2113, 0, 0x2113},
        // a reply error replaces the held code, then the readings refine range codes
        SetErrorCase{0, kUnder, kOver, 0, 0xFD, 0xFD},
        SetErrorCase{0x2105, 1, 2, 0, 0x2112, 0x2112},
        SetErrorCase{0, kUnder, 5, 0, 0x2113, 0x10001},
        SetErrorCase{0, 5, kOver, 0, 0x2112, 0x10001},
        SetErrorCase{0x2107, kOver, 1, 0, 0x2113, 0x2113}));

TEST(KyraxExceptionTest, CarriesCodeAndMessage)
{
    try {
        throw KyraxException(0x2105, "The module does not accept this address.");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The module does not accept this address.");
        const auto* kyrax = dynamic_cast<const KyraxException*>(&error);
        ASSERT_NE(kyrax, nullptr);
        EXPECT_EQ(kyrax->ErrorCode, 0x2105);
        EXPECT_EQ(kyrax->ErrorMessage, "The module does not accept this address.");
    }
}

} // namespace
