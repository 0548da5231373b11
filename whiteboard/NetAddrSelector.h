#pragma once
// Chooses the file server for page transfers from the list the whiteboard server hands
// out ("address:port[:flag];..."): the entry whose address is the whiteboard server's own,
// else the first whose flag says whether the whiteboard server is in a local subnet
// (1 = for clients in the server's subnet). The local interfaces come from getifaddrs, or
// from the provider a test installs. UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

class CNetAddrSelector {
public:
    struct Interface {
        std::uint32_t address;  // host byte order
        std::uint32_t mask;
    };
    using InterfaceProvider = std::function<std::vector<Interface>()>;
    static constexpr std::size_t kMaxInterfaces = 8;

    void SetReferenceAddress(const char* address);
    const std::string& ReferenceAddress() const { return m_reference; }
    // 1 when an entry was chosen (ip gets at most ipSize - 1 characters); 0 leaves the
    // outputs unchanged.
    int SelectServer(const char* list, char* ip, std::size_t ipSize, WORD* port) const;
    bool IsInLocalSubnet(const char* address) const;
    // nullptr restores getifaddrs.
    void SetInterfaceProvider(InterfaceProvider provider) { m_provider = std::move(provider); }

    struct Entry {
        std::string address;
        WORD port = 0;
        BYTE flag = 0;
    };
    // Reads the entry at position; returns the position after its ';', or -1 when there is
    // no terminated entry or it has no ':'.
    static int ParseServerEntry(const std::string& list, int position, Entry* entry);

private:
    std::vector<Interface> Interfaces() const;

    std::string m_reference;
    InterfaceProvider m_provider;
};

// The library's one selector; the session gives it the whiteboard server's address.
extern CNetAddrSelector g_NetAddrSelector;
