/*
 * Writes a settings file in one call: createDirectoriesFor first makes each missing parent
 * directory, then writeSettingsFile opens the file, truncating any old one, and writes the whole
 * text. Every failure throws std::runtime_error carrying the path and the strerror text of errno.
 */
#include "SettingsFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kyraxsim::tool {

namespace {

// Reads errno as it stands, so callers must call this before any other system call that could
// overwrite it.
std::string reason()
{
    return std::strerror(errno);
}

void createDirectoriesFor(const std::string& path)
{
    // The search starts at index 1 so a leading slash never yields an empty directory name; for
    // "/a/b/s.xml" it makes "/a" and then "/a/b", and the last part, the file name, is never made.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string directory = path.substr(0, slash);
        // EEXIST is accepted, so directories that already exist, including "/a" itself, pass
        // through.
        if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create directory " + directory + " for settings file " + path + ": " +
                                     reason());
        }
    }
}

}  // namespace

void writeSettingsFile(const std::string& path, const std::string& text)
{
    createDirectoriesFor(path);
    // An existing file is truncated; with empty text the loop below does nothing and the file is
    // left empty.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot write settings file " + path + ": " + reason());
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried at the same offset.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero return is treated as a failure so the loop cannot spin forever without progress.
        if (n <= 0) {
            // The reason is taken before close so close cannot change errno first.
            const std::string why = n < 0 ? reason() : std::string("nothing was written");
            close(fd);
            throw std::runtime_error("cannot write settings file " + path + ": " + why);
        }
        done += static_cast<std::size_t>(n);
    }
    // Errors from earlier writes can first show up at close, so its result is checked too.
    if (close(fd) != 0) {
        throw std::runtime_error("cannot write settings file " + path + ": " + reason());
    }
}

}  // namespace kyraxsim::tool
