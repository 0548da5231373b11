#pragma once
// The server text of the login field, of a remembered login and of a meeting link: servers
// joined by ";", each "host" or "host:port" (an IPv6 address bare or in brackets, "[::1]"
// or "[::1]:8869"), the whole optionally followed by ":" and a display name. A number
// (1-65535) right after a host is its port; any other text after a colon starts the
// display name. What the login dialog shows and stores and what the client dials are read
// here, so they agree.

#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CServerText {
public:
    struct Server {
        std::string host;
        WORD port = 0;
        bool operator==(const Server&) const = default;
    };

    // "a;b:Name" -> address "a;b", display "Name"; "a:8869;b:Name" -> address "a:8869;b";
    // a text without a display name (or with an empty one) is both.
    static void Split(const std::string& text, std::string* address, std::string* display);
    // The servers an address names, in order; defaultPort for those without a port. Parts
    // without a host or with text that is no port are left out.
    static std::vector<Server> Servers(const std::string& address, WORD defaultPort);

private:
    // One part: false when it names no server.
    static bool ReadServer(const std::string& part, WORD defaultPort, Server* server);
};
