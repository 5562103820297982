// Writing the settings file that points the library at the running bench.
#pragma once

#include <string>

namespace kyraxsim::tool {

// Writes text to path. Missing directories on the way are created with mode
// 0700, as the per-user settings directory is private to its user. Throws
// std::runtime_error naming the path and the system's reason.
void writeSettingsFile(const std::string& path, const std::string& text);

}  // namespace kyraxsim::tool
