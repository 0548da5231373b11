#pragma once
// The command-line login the room-switch program restarts the client with:
//   Quvelan "<server text>" "<user name>" "-" "<conference id>" ["<login flag>"] ["<event>"]
// The password never travels on the command line: the third argument is "-" and the
// password arrives on standard input (the pipe the starting program keeps for it).

#include <functional>
#include <string>

#include "platform/WinTypes.h"

struct ST_COMMAND_LOGIN {
    char szServer[260] = {};
    char szUserName[260] = {};
    char szPassword[260] = {};
    DWORD dwConfID = 0;
    BYTE bLoginFlag = 0;
    char szEventName[16] = {};
};

// Where the password comes from: the first line of standard input by default.
using SecretReader = std::function<std::string()>;

// Reads one line (without its end) of at most maxBytes from fd and returns at the line
// end, so a starting program that keeps its pipe open does not hold the client up. On a
// terminal it asks for the password and does not echo it.
std::string ReadSecretLine(int fd, std::size_t maxBytes);

// 1 when argv holds a login (copied into login), else 0 (the interactive login runs).
// Fewer than four arguments log "Bad command params"; a third argument other than "-"
// (a password on the command line) is refused.
int ParseCommandLine(int argc, const char* const* argv, ST_COMMAND_LOGIN* login,
                     const SecretReader& readSecret = SecretReader());
