// What the library reports while a network comes up: kept per thread, with
// the system's words for the error number a text ends with.
#include "ErrorCapture.h"

#include "KyraxProblemReport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Each case pairs a text given to withSystemWords with the text expected back. A trailing error
// number such as 111 gets the system's description in parentheses, and 0 gets "(no system error)".
// The last three texts are expected back unchanged, although the first two end in digits, so
// ending in digits alone does not make a text an error number.
TEST(ErrorCapture, ATrailingErrorNumberGetsTheSystemsWords)
{
    const struct {
        const char* written;
        const char* shown;
    } cases[] = {
        {"Unable to connect to ethim 111", "Unable to connect to ethim 111 (Connection refused)"},
        {"Unable to communicate with VIVED. Sockets error number: 104",
         "Unable to communicate with VIVED. Sockets error number: 104 (Connection reset by peer)"},
        {"Unable to communicate with VIVED. Sockets error number: 0",
         "Unable to communicate with VIVED. Sockets error number: 0 (no system error)"},
        // No error number: an identity, a device, a text without digits.
        {"Module K3DP000101", "Module K3DP000101"},
        {"Unable to open /dev/ttyS1", "Unable to open /dev/ttyS1"},
        {"Controller GetInfo Failed", "Controller GetInfo Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(kyrax::withSystemWords(c.written), c.shown);
    }
}

// Two threads report at once, and each ThreadErrorCapture must hold exactly the 50 lines its own
// thread wrote, with system words added. A line from the other thread would show as the wrong
// expected text.
TEST(ErrorCapture, EachThreadKeepsOnlyWhatItWrote)
{
    const kyrax::ErrorRouting routing;
    // One vector per thread, indexed by `which`; each thread writes only its own slot, so no lock
    // is needed.
    std::vector<std::string> caught[2];
    auto connect = [&caught](int which) {
        // The capture is made inside the thread, and its lines are read before it goes out of
        // scope.
        kyrax::ThreadErrorCapture capture;
        for (int i = 0; i < 50; ++i)
            KyraxLibrary::ReportProblem(nullptr,
                                        "Unable to connect to ethim " + std::to_string(which == 0 ? 111 : 113));
        caught[which] = capture.lines();
    };
    // Both threads are started before either is joined, so their reporting overlaps.
    std::thread first(connect, 0);
    std::thread second(connect, 1);
    first.join();
    second.join();
    const char* expected[] = {"Unable to connect to ethim 111 (Connection refused)",
                              "Unable to connect to ethim 113 (No route to host)"};
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        // ASSERT stops this case on a wrong count before the per-line comparisons.
        ASSERT_EQ(caught[which].size(), 50u);
        for (const std::string& line : caught[which])
            EXPECT_EQ(line, expected[which]);
    }
}

// With a routing held but no ThreadErrorCapture on this thread, the report goes to standard error
// as given plus a newline. The text is one the first test expects back unchanged.
TEST(ErrorCapture, WhatNoThreadCapturesStillReachesStandardError)
{
    const kyrax::ErrorRouting routing;
    // Capture has to start before the report; GetCapturedStderr ends it and returns what was
    // written.
    testing::internal::CaptureStderr();
    KyraxLibrary::ReportProblem(nullptr, "Unable to open /dev/ttyS1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open /dev/ttyS1\n");
}

} // namespace
