#pragma once
// The room-switch program's work (Roomhop): wait until the old client has ended (ending
// it after 10 s), start the client into the new room and wait up to 15 s until the new
// client says it is up through the named event it creates. The password reaches the new
// client through its standard input, never its command line.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Process.h"

class CRoomhop {
public:
    static constexpr std::uint32_t kCheckMs = 100;
    static constexpr std::uint32_t kEndLimitMs = 10000;
    static constexpr std::uint32_t kAnswerLimitMs = 15000;

    // Everything that reaches outside, so a test can stand in for it.
    struct Hooks {
        qv::IClock* clock = nullptr;  // null: the default clock
        std::function<void(std::uint32_t)> sleep;
        std::function<bool(int)> processExists;
        std::function<bool(int)> terminate;
        std::function<int(const std::string&, const std::vector<std::string>&, const qv::SpawnOptions&)> spawn;
        std::function<bool(const std::string&)> eventExists;
        Hooks();
    };

    enum Result { kStarted = 0, kBadArguments = 1, kStartFailed = 2, kNoAnswer = 3 };

    // args as the client passes them: the old client's process id, the server text, the
    // conference id, the prompt text, the user name. ownPid names the event "E<ownPid>".
    static int Run(const std::vector<std::string>& args, const std::string& password,
                   const std::string& clientPath, int ownPid, const Hooks& hooks = Hooks());
};
