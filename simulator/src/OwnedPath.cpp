/*
 * Creates the simulator's Unix listening sockets and symbolic links, first clearing a file left at
 * the path by a process that is gone and refusing anything else with a runtime_error. Each created
 * file is handed to an OwnedPath: adopt records its device and inode, and remove later unlinks the
 * path only while those still match. openUnixListener adopts right after bind creates the socket
 * file, so a failure after that point can take the file away again.
 */
#include "OwnedPath.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kyraxsim::detail {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// The path must leave room for the terminating NUL, so at most sizeof sun_path - 1 characters are
// accepted, and the copy includes the NUL.
sockaddr_un unixAddress(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        throw std::runtime_error("Unix socket path too long (at most " + std::to_string(sizeof addr.sun_path - 1) +
                                 " characters): " + path);
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

// Whether some process accepts connections on the socket file at addr. Only
// a refused connection proves the file stale; a full backlog still means a
// listener.
bool socketAnswers(const sockaddr_un& addr)
{
    // Non-blocking, so a connect to a listener with a full backlog returns at once with an error
    // instead of waiting.
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        throw std::runtime_error("cannot create a Unix socket: " + errorText(errno));
    }
    const int rc = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    // Saved before close, which may overwrite errno. Any error other than the two below, such as a
    // refused connection or a vanished file, counts as no listener.
    const int error = errno;
    close(probe);
    return rc == 0 || error == EAGAIN || error == EINPROGRESS;
}

}  // namespace

void OwnedPath::adopt(const std::string& path)
{
    struct stat st {};
    // lstat records the file itself, never what a link leads to. If nothing is at the path,
    // nothing is held and a later remove does nothing.
    if (lstat(path.c_str(), &st) != 0) {
        held_ = false;
        return;
    }
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    held_ = true;
}

void OwnedPath::remove()
{
    if (!held_) {
        return;
    }
    // Cleared before the check, so a second call is a no-op even when the unlink was skipped.
    held_ = false;
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
        unlink(path_.c_str());
    }
}

int openUnixListener(const std::string& path, OwnedPath& owner)
{
    const sockaddr_un addr = unixAddress(path);
    struct stat st {};
    // Only a socket is ever replaced; one that nobody answers on is unlinked so that bind can
    // create the file afresh.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            throw std::runtime_error("will not replace " + path + ": it is not a socket");
        }
        if (socketAnswers(addr)) {
            throw std::runtime_error("another process (a running kyrax-sim?) answers on " + path +
                                     "; stop it, or choose another path");
        }
        unlink(path.c_str());  // left behind by a process that is gone
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot create a Unix socket: " + errorText(errno));
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string why = errorText(errno);
        close(fd);
        throw std::runtime_error("cannot listen on " + path + ": " + why);
    }
    // Adopted between bind and listen, so a listen failure can remove the file that bind created.
    owner.adopt(path);
    if (listen(fd, 8) != 0) {
        const std::string why = errorText(errno);
        close(fd);
        owner.remove();
        throw std::runtime_error("cannot listen on " + path + ": " + why);
    }
    return fd;
}

void makeLink(const std::string& target, const std::string& path, OwnedPath& owner)
{
    struct stat st {};
    // lstat sees the link itself; the stat below follows it, so its success means the link's
    // target still exists.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            throw std::runtime_error("will not replace " + path + ": it is not a symbolic link");
        }
        // A pseudo-terminal's slave disappears when its master is closed, so a
        // link whose target still exists may serve a running simulator.
        if (stat(path.c_str(), &st) == 0) {
            char old[256] = {};
            // readlink adds no NUL, so only its n bytes are used; longer targets come out cut to
            // 255 characters, and a failed readlink makes the message say "a file".
            const ssize_t n = readlink(path.c_str(), old, sizeof old - 1);
            throw std::runtime_error("will not replace " + path + ": it leads to " +
                                     (n > 0 ? std::string(old, static_cast<std::size_t>(n)) : "a file") +
                                     ", which is still there (another kyrax-sim serving it?)");
        }
        unlink(path.c_str());  // left behind by a simulator that is gone
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot link " + path + " to " + target + ": " + errorText(errno));
    }
    // Adopted only once symlink has succeeded, so a failure leaves nothing recorded.
    owner.adopt(path);
}

}  // namespace kyraxsim::detail
