#pragma once
// The office program shut in with its job (bubblewrap): in a mount namespace of its own it
// sees the system's program, library and font folders read-only, the office suite's own
// install folder when that lies outside them, its profile and the job's staging folder, a
// /tmp of its own and nothing else (not the user's home, the data folder, other jobs or the
// machine's /tmp); it has no network, sees no other process, runs in a session of its own
// (no terminal to type into) and gets a short environment of ours, not the client's.
// Whatever a document names outside itself is not there to be read.

#include <string>
#include <utility>
#include <vector>

namespace qv::doc {

// The file a program is started from: itself when it holds a '/', else the first
// executable of that name on PATH; empty when there is none.
std::string FindProgram(const std::string& program);

// The folder an office suite is installed in, given the real path of its start program:
// "<folder>/program/<program>" beside "soffice.bin", where the folder holds nothing but
// what a suite's install holds and is neither "/" nor the user's home or a folder above it.
// Empty when the program is not a suite's own.
std::string SuiteInstallFolder(const std::string& realProgram);

// What the office program and its libraries read of the system besides /usr (the linker's
// cache, the font configuration and caches, the suite's settings), and the top folders that
// are links into /usr on merged systems and folders of their own elsewhere.
const std::vector<std::string>& SystemFiles();
const std::vector<std::string>& TopFolders();

// The office program's environment: ours (PATH, HOME in its profile, TMPDIR, its drawing
// plugin) and of the client's only its language and time zone settings.
std::vector<std::pair<std::string, std::string>> OfficeEnvironment(const std::string& profile, const std::string& tmp);

// The office program as it runs: from its real path, and what of it must come in from
// outside the system's folders (its suite's install folder, or itself when it is no suite's
// own, such as a wrapper in a home; empty when it lies in them).
struct OfficeProgram {
    std::string run;
    std::string brought;
};
OfficeProgram ProgramToRun(const std::string& program);

// The jail program's arguments that run program with args in the jail; profile and stage
// are the folders it may write. A program outside the system's folders brings its suite's
// install folder in; one that is no suite's own (a wrapper in a home) comes in alone.
std::vector<std::string> JailArguments(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& profile, const std::string& stage);

}  // namespace qv::doc
