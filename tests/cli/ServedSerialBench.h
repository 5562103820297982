// A serial controller that the test process serves on a pseudo-terminal, and
// the settings file that names it, for running kyrax with --settings against
// it.
#pragma once

#include <kyraxsim/Simulator.h>

#include <string>

namespace KyraxCliTest {

// One serial controller, "line N" (identity RS23200N01), with a probe that
// reads 1000 counts steadily (K3DP000N01) and a probe whose readings go
// through each reading condition and then fail: 250 counts, under range,
// over range, module error 7 (K3DP000N02). With `announce` both announce
// themselves to the first notifies. line: 1 to 9.
kyraxsim::Bench serialProbeBench(int line, bool announce);

// A file under /tmp with the given contents, removed with the object.
class TemporaryFile {
public:
    // stem: the start of the file name, a unique part follows.
    TemporaryFile(const std::string& stem, const std::string& contents);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace KyraxCliTest
