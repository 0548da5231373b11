#pragma once
// The office program shut in with its job (bubblewrap): in a mount namespace of its own it
// sees the system's program, library and font folders read-only, its profile and the job's
// staging folder, a /tmp of its own and nothing else (not the user's home, the data folder,
// other jobs or the machine's /tmp); it has no network and sees no other process. Whatever
// a document names outside itself is not there to be read.

#include <string>
#include <vector>

namespace qv::doc {

// The file a program is started from: itself when it holds a '/', else the first
// executable of that name on PATH; empty when there is none.
std::string FindProgram(const std::string& program);

// The jail program's arguments that run program with args in the jail; profile and stage
// are the folders it may write.
std::vector<std::string> JailArguments(const std::string& program, const std::vector<std::string>& args,
                                       const std::string& profile, const std::string& stage);

}  // namespace qv::doc
