// Collects what the library writes to std::cerr while it is in scope.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace KyraxLibraryTests {

class CerrCapture {
public:
    CerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous_); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;

    std::string text() const { return captured_.str(); }

private:
    std::ostringstream captured_;
    std::streambuf* previous_;
};

} // namespace KyraxLibraryTests
