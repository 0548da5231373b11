// The file-server choice from the whiteboard server's list and the local interfaces.

#include <gtest/gtest.h>

#include "whiteboard/NetAddrSelector.h"

namespace {

// With192 adds an interface on the reference address's /24 next to loopback and Without192 does
// not, so the same server list gives a different choice depending on which provider a case
// installs.
std::vector<CNetAddrSelector::Interface> With192()
{
    return {{0x7F000001u, 0xFF000000u}, {0xC0A80114u, 0xFFFFFF00u}};  // lo, 192.168.1.20/24
}
std::vector<CNetAddrSelector::Interface> Without192()
{
    return {{0x7F000001u, 0xFF000000u}, {0x0A000009u, 0xFF000000u}};  // lo, 10.0.0.9/8
}

TEST(NetAddrSelector, Choices)
{
    struct Case {
        const char* name;
        const char* reference;
        CNetAddrSelector::InterfaceProvider interfaces;
        const char* list;
        int result;
        const char* ip;
        WORD port;
    } cases[] = {
        {"local subnet takes flag 1", "192.168.1.7", With192, "10.0.0.5:8000:0;192.168.1.9:8000:1;", 1, "192.168.1.9",
         8000},
        {"other subnet takes flag 0", "192.168.1.7", Without192, "10.0.0.5:8000:0;192.168.1.9:8000:1;", 1, "10.0.0.5",
         8000},
        {"the server's own address wins", "192.168.1.9", Without192, "192.168.1.9:8001:1;", 1, "192.168.1.9", 8001},
        {"unterminated entry", "10.0.0.5", Without192, "10.0.0.5:8000", 0, "-", 0},
        {"no colon", "10.0.0.5", Without192, "10.0.0.5;", 0, "-", 0},
        {"loopback interface is skipped", "127.0.0.9", With192, "1.2.3.4:1:1;5.6.7.8:2:0;", 1, "5.6.7.8", 2},
    };
    // Each case uses a new selector so that no reference address or provider carries over; ip
    // starts as "-" and port as 0, so the rows that expect result 0 also show that a rejected list
    // leaves both outputs unchanged.
    for (const auto& c : cases) {
        CNetAddrSelector s;
        s.SetReferenceAddress(c.reference);
        s.SetInterfaceProvider(c.interfaces);
        char ip[64] = "-";
        WORD port = 0;
        EXPECT_EQ(s.SelectServer(c.list, ip, sizeof ip, &port), c.result) << c.name;
        EXPECT_STREQ(ip, c.ip) << c.name;
        EXPECT_EQ(port, c.port) << c.name;
    }
}

TEST(NetAddrSelector, LoopbackIsNeverALocalSubnet)
{
    // No provider is installed here; both loopback text and text that is not an address report
    // false.
    CNetAddrSelector s;
    EXPECT_FALSE(s.IsInLocalSubnet("127.0.0.1")) << "127/8 is skipped";
    EXPECT_FALSE(s.IsInLocalSubnet("not an address"));
}

}  // namespace
