/*
 * Splits the login field's server text into an address and a display name, and reads an address
 * into host and port pairs. Split walks the text host by host with HostEnd and PortEnd and stops
 * at the first colon that starts no valid port. Servers cuts the address at each ";" and hands
 * each part to ReadServer, which uses the same two helpers, so what is split off and what is
 * dialed follow one reading.
 */
#include "client/main/ServerText.h"

#include <arpa/inet.h>

#include <algorithm>

namespace {

bool IsIpv6(const std::string& text)
{
    in6_addr address{};
    // A bare IPv6 part is one host, so its colons are never taken as a port or a display name.
    return text.find(':') != std::string::npos && ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// The end of the port at `at` (1 to 5 digits, 1-65535, up to a ";", a ":" or the end), or
// npos when there is none.
std::size_t PortEnd(const std::string& text, std::size_t at)
{
    const std::size_t end = std::min(text.find_first_of(";:", at), text.size());
    // Only digits may come before the separator, so the stoul below never meets other text.
    if (end == at || end - at > 5 || text.find_first_not_of("0123456789", at) < end)
        return std::string::npos;
    const unsigned long port = std::stoul(text.substr(at, end - at));
    // Example: "a:8869;b" from 2 ends at the ";" (6); "a:0" and "a:70000" give npos.
    return port >= 1 && port <= 65535 ? end : std::string::npos;
}

// The end of the host that starts the part at `at`.
std::size_t HostEnd(const std::string& text, std::size_t at)
{
    if (at < text.size() && text[at] == '[') {
        const std::size_t close = text.find(']', at);
        // A "[" with no "]" falls through to the plain host rules.
        if (close != std::string::npos)
            return close + 1;
    }
    const std::size_t partEnd = std::min(text.find(';', at), text.size());
    if (IsIpv6(text.substr(at, partEnd - at)))
        return partEnd;
    // A plain host ends at its first ";" or ":".
    return std::min(text.find_first_of(";:", at), text.size());
}

}  // namespace

void CServerText::Split(const std::string& text, std::string* address, std::string* display)
{
    // Host by host: a colon after a host (and its port) that starts no port starts the
    // display name.
    std::size_t at = 0;
    std::size_t colon = std::string::npos;
    while (at < text.size()) {
        // Trace "a:8869;b:Name": the host "a" ends at 1, its port runs to 6, the ";" is passed,
        // the host "b" ends at 8, and "Name" is no port, so the colon at 8 is kept.
        at = HostEnd(text, at);
        if (at < text.size() && text[at] == ':') {
            const std::size_t portEnd = PortEnd(text, at + 1);
            if (portEnd == std::string::npos) {
                colon = at;
                break;
            }
            at = portEnd;
        }
        // A second colon right after a port, as in "a:8869:Name", also starts the name.
        if (at < text.size() && text[at] == ':') {
            colon = at;
            break;
        }
        if (at < text.size())
            ++at;  // past the ";"
    }
    // An empty name, as in "a:", leaves both outputs "a".
    const bool named = colon != std::string::npos && colon + 1 < text.size();
    const std::string before = colon == std::string::npos ? text : text.substr(0, colon);
    if (address)
        *address = before;
    if (display)
        *display = named ? text.substr(colon + 1) : before;
}

bool CServerText::ReadServer(const std::string& part, WORD defaultPort, Server* server)
{
    const std::size_t hostEnd = HostEnd(part, 0);
    std::string host = part.substr(0, hostEnd);
    // "[::1]" or "[::1]:8869" gives the host "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    WORD port = defaultPort;
    if (hostEnd < part.size()) {
        // After the host, only ":" and a port that reaches the end of the part are allowed.
        if (part[hostEnd] != ':' || PortEnd(part, hostEnd + 1) != part.size())
            return false;
        port = static_cast<WORD>(std::stoul(part.substr(hostEnd + 1)));
    }
    // An empty host or a stray bracket names no server.
    if (host.empty() || host.find_first_of("[]") != std::string::npos)
        return false;
    *server = Server{host, port};
    return true;
}

std::vector<CServerText::Server> CServerText::Servers(const std::string& address, WORD defaultPort)
{
    std::vector<Server> servers;
    std::size_t at = 0;
    while (at < address.size()) {
        const std::size_t end = std::min(address.find(';', at), address.size());
        Server server;
        if (ReadServer(address.substr(at, end - at), defaultPort, &server))
            servers.push_back(std::move(server));
        // Empty parts, as in "a;;b" or a trailing ";", give no server and are skipped.
        at = end + 1;
    }
    return servers;
}
