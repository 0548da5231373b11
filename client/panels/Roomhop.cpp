/*
 * Carries out the room switch in order: check the arguments, wait out or end the old client, spawn
 * the new one with the password on standard input, then poll for its named event. Every outside
 * effect goes through Hooks, whose defaults are the real platform calls, so a test can drive each
 * step.
 */
#include "client/panels/Roomhop.h"

#include <cstdlib>

#include "client/app/NamedEvent.h"
#include "common/LangText.h"
#include "common/TraceLog.h"

CRoomhop::Hooks::Hooks()
    : sleep(qv::SleepMs),
      processExists(qv::ProcessExists),
      terminate(qv::TerminateProcess),
      spawn([](const std::string& program, const std::vector<std::string>& args, const qv::SpawnOptions& options) {
          return qv::SpawnProcess(program, args, options);
      }),
      eventExists(CNamedEvent::Exists)
{
}

int CRoomhop::Run(const std::vector<std::string>& args, const std::string& password, const std::string& clientPath,
                  int ownPid, const Hooks& hooks)
{
    if (args.size() < 5) {
        WriteTrace("Roomhop: %zu arguments, 5 needed\n", args.size());
        return kBadArguments;
    }
    char* end = nullptr;
    const long oldPid = std::strtol(args[0].c_str(), &end, 10);
    // The whole argument must be a positive decimal number: "123x", "" and "0" are rejected.
    if (end == args[0].c_str() || *end != '\0' || oldPid <= 0) {
        WriteTrace("Roomhop: bad process id\n");
        return kBadArguments;
    }
    qv::IClock& clock = hooks.clock ? *hooks.clock : qv::DefaultClock();

    WriteTrace("%s\n", LoadLangString("IDS_TCEXIT1").c_str());
    const std::uint32_t start = clock.TickMs();
    while (hooks.processExists(static_cast<int>(oldPid))) {
        // The unsigned difference stays correct even when the tick count wraps between start and
        // now.
        if (clock.TickMs() - start >= kEndLimitMs) {
            WriteTrace("%s\n", LoadLangString("IDS_TCEXIT2").c_str());
            // Past the limit the old process is ended without waiting to see it go, and the switch
            // carries on.
            hooks.terminate(static_cast<int>(oldPid));
            break;
        }
        hooks.sleep(kCheckMs);
    }

    // The client's command-line login: server, user, "-" (password on standard input),
    // conference id, login flag, event name.
    const std::string event = std::string("E").append(std::to_string(ownPid));
    const std::vector<std::string> clientArgs = {args[1], args[4], "-", args[2], "0", event};
    qv::SpawnOptions options;
    options.stdinData = password;
    WriteTrace("%s\n", LoadLangString("IDS_TCEXIT3").c_str());
    // A returned process id of zero or less counts as a failed start.
    if (hooks.spawn(clientPath, clientArgs, options) <= 0) {
        WriteTrace("%s\n", LoadLangString("IDS_TCEXIT5").c_str());
        return kStartFailed;
    }
    const std::uint32_t started = clock.TickMs();
    while (!hooks.eventExists(event)) {
        if (clock.TickMs() - started >= kAnswerLimitMs) {
            WriteTrace("%s\n", LoadLangString("IDS_TCEXIT5").c_str());
            return kNoAnswer;
        }
        hooks.sleep(kCheckMs);
    }
    WriteTrace("%s\n", LoadLangString("IDS_TCEXIT4").c_str());
    return kStarted;
}
