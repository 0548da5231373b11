/*
 * Picks a file server from the list text. SelectServer parses each ';'-terminated entry with
 * ParseServerEntry and prefers the entry whose address equals the reference address. Otherwise it
 * takes the first entry whose flag matches IsInLocalSubnet's verdict on the reference, which
 * compares the reference against the masked IPv4 interfaces.
 */
#include "whiteboard/NetAddrSelector.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

CNetAddrSelector g_NetAddrSelector;

void CNetAddrSelector::SetReferenceAddress(const char* address)
{
    m_reference = address ? address : "";
}

int CNetAddrSelector::ParseServerEntry(const std::string& list, int position, Entry* entry)
{
    if (position < 0 || static_cast<std::size_t>(position) >= list.size())
        return -1;
    // Text after the last ';' is never read, so "a:1;b:2" yields only a.
    const std::size_t end = list.find(';', position);
    if (end == std::string::npos)
        return -1;
    const std::string text = list.substr(position, end - position);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return -1;
    entry->address = text.substr(0, colon);
    const std::string rest = text.substr(colon + 1);
    // atoi stops at a second ':', so "80:1" gives port 80 and flag 1, and the port is cut to 16
    // bits; "a:80:1;" at position 0 returns 7.
    entry->port = static_cast<WORD>(std::atoi(rest.c_str()));
    const std::size_t second = rest.find(':');
    entry->flag = second == std::string::npos ? 0 : static_cast<BYTE>(std::atoi(rest.c_str() + second + 1));
    return static_cast<int>(end + 1);
}

int CNetAddrSelector::SelectServer(const char* list, char* ip, std::size_t ipSize, WORD* port) const
{
    if (!list || !ip || ipSize == 0 || !port)
        return 0;
    const std::string text = list;
    std::vector<Entry> entries;
    for (int pos = 0;;) {
        Entry e;
        pos = ParseServerEntry(text, pos, &e);
        if (pos < 0)
            break;
        entries.push_back(e);
    }
    const Entry* chosen = nullptr;
    for (const auto& e : entries) {
        if (e.address == m_reference) {
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        // Flags other than 0 and 1 are never chosen here.
        const BYTE local = IsInLocalSubnet(m_reference.c_str()) ? 1 : 0;
        for (const auto& e : entries) {
            if (e.flag == local) {
                chosen = &e;
                break;
            }
        }
    }
    if (!chosen)
        return 0;
    // The address is cut to ipSize - 1 characters and always terminated.
    const std::size_t n = std::min(chosen->address.size(), ipSize - 1);
    std::memcpy(ip, chosen->address.data(), n);
    ip[n] = 0;
    *port = chosen->port;
    return 1;
}

std::vector<CNetAddrSelector::Interface> CNetAddrSelector::Interfaces() const
{
    if (m_provider)
        return m_provider();
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    // Only IPv4 addresses that have a netmask count, at most kMaxInterfaces of them.
    for (ifaddrs* it = list; it && out.size() < kMaxInterfaces; it = it->ifa_next) {
        if (!it->ifa_addr || !it->ifa_netmask || it->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        const auto* m = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask);
        out.push_back({ntohl(a->sin_addr.s_addr), ntohl(m->sin_addr.s_addr)});
    }
    freeifaddrs(list);
    return out;
}

bool CNetAddrSelector::IsInLocalSubnet(const char* address) const
{
    in_addr parsed{};
    // Only dotted IPv4 text parses; a host name or IPv6 text counts as not local.
    if (!address || inet_pton(AF_INET, address, &parsed) != 1)
        return false;
    const std::uint32_t a = ntohl(parsed.s_addr);
    const auto interfaces = Interfaces();
    for (std::size_t i = 0; i < interfaces.size() && i < kMaxInterfaces; ++i) {
        const auto& itf = interfaces[i];
        // The interface with exactly this address and mask is skipped, so it never makes an
        // address local.
        if (itf.address == 0x7F000001u && itf.mask == 0xFF000000u)
            continue;
        if ((a & itf.mask) == (itf.address & itf.mask))
            return true;
    }
    return false;
}
