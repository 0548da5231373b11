// docconfine: confines itself and starts the office program (OfficeConfinement.h).
// Usage: docconfine [--read|--write|--device|--sockets|--remove-socket PATH]...
//        [--setenv NAME VALUE]...
//        [--chdir FOLDER] -- PROGRAM [ARG]...
// Exit codes when it cannot: OfficeConfinement.h; its reason goes to standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docconv/OfficeConfinement.h"

int main(int argc, char** argv)
{
    using namespace qv::doc;
    const std::vector<std::string> args(argv + 1, argv + argc);
    ConfinedRun run;
    if (!ParseConfinementArguments(args, &run)) {
        std::fprintf(stderr, "docconfine: bad arguments\n");
        return kConfineBadArguments;
    }
    // The suite's pipe that a run before left: confined, the suite could neither remove it
    // nor make its own.
    for (const std::string& stale : run.staleSockets) {
        struct stat st {};
        if (lstat(stale.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid())
            unlink(stale.c_str());
    }
    std::string why;
    const ConfineResult result = ConfineSelf(run.rules, &why);
    if (result != ConfineResult::kConfined) {
        std::fprintf(stderr, "docconfine: %s\n", why.c_str());
        // Partly confined now: out without the exit handlers, which may need what is shut.
        _exit(result == ConfineResult::kNoLandlock ? kConfineNoLandlock
              : result == ConfineResult::kNoFilter ? kConfineNoFilter
                                                   : kConfineFailed);
    }
    if (clearenv() != 0)
        _exit(kConfineFailed);
    for (const auto& [name, value] : run.environment)
        setenv(name.c_str(), value.c_str(), 1);
    if (!run.folder.empty() && chdir(run.folder.c_str()) != 0)
        _exit(kConfineFailed);
    std::vector<char*> command;
    for (std::string& word : run.command)
        command.push_back(word.data());
    command.push_back(nullptr);
    execv(command[0], command.data());
    std::fprintf(stderr, "docconfine: %s cannot be started\n", command[0]);
    _exit(kConfineNoProgram);
}
