#pragma once
// A process shut in with its job where no jail can start, with no namespaces: the kernel's
// Landlock limits the files it reaches to the folders named (and whatever it starts
// inherits that), and a seccomp filter refuses its sockets but the local stream ones it
// talks to itself through, and connects none. Applied to the calling process, for good:
// the confinement helper does it and then starts the office program.

#include <string>
#include <vector>

namespace qv::doc {

// What a confined process may reach of the file system, each below the path named.
struct ConfinementRules {
    std::vector<std::string> read;     // read and run
    std::vector<std::string> write;    // read, write, make and remove
    std::vector<std::string> devices;  // read and write the file itself (/dev/null)
    std::vector<std::string> sockets;  // make a socket, nothing else
};

// The kernel's Landlock version: 0 when it has none, or has it disabled.
int LandlockAbi();

enum class ConfineResult { kConfined, kNoLandlock, kNoFilter, kFailed };

// Confines the calling process for good: no new privileges, then Landlock with the rules
// (the network too where Landlock limits it, signals and abstract sockets to its own
// kind), then the filter. Paths that do not exist are left out. On any result but
// kConfined *why says what failed; the process may then be partly confined.
ConfineResult ConfineSelf(const ConfinementRules& rules, std::string* why);

}  // namespace qv::doc
