#pragma once
// A meeting link of the suite's URL scheme, as a web page hands it to the link handler:
//   quvelan://<server>[:<port>]/<room id>[?user=<user name>][&app=<application id>][&server=<server>]
// Every value is checked before anything is shown or started; none may start with '-'.
// Without a port the client uses the conference port of its settings.

#include <string>

struct ST_LINK_REQUEST {
    std::string appId = "Quvelan";  // the only program that joins meetings
    std::string server;             // host name or IPv4 address
    int port = 0;                   // 1-65535; 0: none given
    std::string roomId;             // 1 to 9 digits
    std::string userName;
};

namespace qvlink {

constexpr const char* kScheme = "quvelan";
// The program a link starts: the conference client, logged in from its command line. A
// link whose app field names another program (the recording player) is refused.
constexpr const char* kMeetingApp = "Quvelan";
constexpr std::size_t kMaxLink = 1024;
constexpr std::size_t kMaxServer = 255;
constexpr std::size_t kMaxRoomId = 9;
constexpr std::size_t kMaxUserName = 63;
constexpr std::size_t kMaxAppId = 32;

// Parses link into out; on failure returns false and sets why to the language key of the
// reason (IDS_LINK_BAD*, IDS_LINK_NOTMEETING).
bool ParseLink(const std::string& link, ST_LINK_REQUEST& out, std::string& why);

// Checks one value as the handler takes it; the user name also when the user typed it.
bool IsServerName(const std::string& text);
// Empty, over kMaxUserName bytes, not UTF-8, or holding a control, format (bidi marks and
// overrides among them), line or paragraph separator character: refused.
bool IsUserName(const std::string& text);
// Why a user name is refused, as the key of the message that asks for another: none given
// (IDS_LINK_ASKUSER) or not IsUserName (IDS_LINK_BADUSERNAME); nullptr when it is taken.
const char* UserNameRefusal(const std::string& text);

// The server as the client is given it: "<server>" or "<server>:<port>".
std::string ServerText(const ST_LINK_REQUEST& request);

// The client's command-line login for the request, as the parameter text of QVRun: server
// text, user name, "-" (the password follows on standard input) and the room id, each quoted.
std::string ClientParam(const ST_LINK_REQUEST& request);

}  // namespace qvlink
