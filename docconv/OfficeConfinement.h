#pragma once
// The office program confined where its jail cannot start (no bubblewrap, or no user
// namespaces): the confinement helper, a small program of ours installed beside the
// libraries, confines itself (SelfConfinement.h) and starts the office program, which with
// all it starts then reads the system's program, library and font folders, its own install
// folder (or itself) and a few devices, not /proc; reads and writes its profile and the job's
// staging folder; may make its pipe (a socket) in /tmp and nothing else there (the helper
// removes the one a run before left, which the suite cannot); connects no
// socket and has no network. It runs in the staging folder with our short environment.
// Whatever a document names outside itself cannot be opened.

#include <string>
#include <utility>
#include <vector>

#include "docconv/SelfConfinement.h"

namespace qv::doc {

// The helper's exit codes when it cannot confine; otherwise it is the program it starts.
constexpr int kConfineNoLandlock = 120;
constexpr int kConfineNoFilter = 121;
constexpr int kConfineFailed = 122;
constexpr int kConfineBadArguments = 123;
constexpr int kConfineNoProgram = 127;

// What the helper is told: the rules, the environment, the folder to run in and the
// program with its arguments.
struct ConfinedRun {
    ConfinementRules rules;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> staleSockets;  // removed first where they are sockets of the user's
    std::string folder;
    std::vector<std::string> command;
};

// The helper's arguments that run program with args confined; profile and stage are the
// folders it may write.
std::vector<std::string> ConfinementArguments(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& profile, const std::string& stage);

// The helper's arguments read back; false on any the helper does not know, or without a
// program.
bool ParseConfinementArguments(const std::vector<std::string>& args, ConfinedRun* run);

// What a helper's exit code says is missing, and how to add it; empty for none of ours.
std::string ConfinementMissing(int exitCode);

}  // namespace qv::doc
