#pragma once
// A folder checked from '/' down and held open, so that what is opened in it later goes
// through the folder that was checked: the folders below it are opened one by one with
// openat, never following a link, and a link swapped in after the check redirects nothing.
//
// Trusted, as for the files OpenSSH trusts: every folder on the way belongs to root or the
// user and no one else may write it, a sticky folder (as /tmp) aside, where only an entry's
// owner may replace it. The user's private group may write it (named after the user, no
// other member, no other user's primary group): umask 002 leaves homes so where each user
// has such a group. A link on the way is followed and its target's folders are checked
// the same; in a sticky folder others may write, only a link of root's or the user's. The
// folder itself belongs to the user, is no link, and no one else may write it.
//
// Any thread; an object is not shared between threads while it is opened or moved.

#include <string>

#include "platform/DirRefusal.h"
#include "platform/WinTypes.h"

namespace qv {

class QV_EXPORT TrustedDir {
public:
    TrustedDir() = default;
    ~TrustedDir();
    TrustedDir(TrustedDir&& other) noexcept;
    TrustedDir& operator=(TrustedDir&& other) noexcept;
    TrustedDir(const TrustedDir&) = delete;
    TrustedDir& operator=(const TrustedDir&) = delete;

    // Checks the absolute path from '/' and holds its folder open (mode made 0700), making
    // the folders missing at its end with mode 0700 (each in a folder already checked).
    // False, with the folder and why, when a folder on the way is not trusted: nothing is
    // made then.
    bool Open(const std::string& path, DirRefusal& why);
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // The folder at relative ('/'-separated names below this folder; "" is this folder),
    // opened O_RDONLY | O_DIRECTORY | O_CLOEXEC; the caller closes it. -1 with errno when a
    // name is a link, "..", or missing (made with mode when create).
    int OpenFolder(const std::string& relative, bool create, unsigned mode = 0700) const;

    // One folder below dirFd, opened as above without following a link: the step of every
    // walk here, also for folders below one opened by other means.
    static int OpenBelow(int dirFd, const std::string& name, bool create, unsigned mode = 0700);

private:
    int m_fd = -1;
};

}  // namespace qv
