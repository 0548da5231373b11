#pragma once
// The room-switch program's command line, as the conference client starts it:
//   Roomhop <old client's process id> <server> <room id> [<message> [<user name> [<password> [<login flag>]]]]
// The password argument is "-" (the password then arrives on standard input) or empty;
// a password written on the command line is refused, so it never shows in a process list.

#include <functional>
#include <string>
#include <vector>

struct ST_ROOMHOP_ARGS {
    int nProcessID = 0;
    char szRoomIP[260] = {};
    char szRoomID[10] = {};
    std::string strPromptMsg;
    char szUserName[260] = {};
    char szUserPassw[260] = {};
    int nLoginFlag = 1;
};

// False when arguments 1 to 3 are missing or unusable: a process id that is no positive
// number, a room id that is not 1 to 9 digits, or a password other than "-" or empty.
// readSecret is called only for the password "-".
bool ParseRoomhopArgs(int argc, const char* const* argv, const std::function<std::string()>& readSecret,
                      ST_ROOMHOP_ARGS& out);

// The client's own command line for the new room (server, user, "-" for the password on
// standard input, room id, login flag, ready event).
std::vector<std::string> ClientArgs(const ST_ROOMHOP_ARGS& args, const std::string& eventName);
