// Files the simulator puts into the file system (the control socket, Unix
// sockets of wireless controllers, links to pseudo-terminals). Each is
// remembered by device and inode, so that on exit the simulator removes the
// file it made and never one that another process has since put at that path.
#pragma once

#include <string>
#include <sys/types.h>

namespace kyraxsim::detail {

class OwnedPath {
public:
    // Remembers the file now at path as this process's own.
    void adopt(const std::string& path);
    // Removes the file if it is still the one adopted, and forgets it.
    void remove();

private:
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool held_ = false;
};

// Listens on a Unix stream socket at path. A socket file left there by a
// process that is gone is replaced; one that a live process still accepts
// connections on is refused with a message naming it, and so is any other
// kind of file. The new socket file is adopted by owner.
int openUnixListener(const std::string& path, OwnedPath& owner);

// Makes path a symbolic link to target. A link left there whose target is
// gone (a pseudo-terminal closed with its simulator) is replaced; a link that
// still leads somewhere, and any file that is not a link, are refused with a
// message naming them. The new link is adopted by owner.
void makeLink(const std::string& target, const std::string& path, OwnedPath& owner);

}  // namespace kyraxsim::detail
