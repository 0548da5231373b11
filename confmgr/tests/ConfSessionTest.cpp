// The manager against the reference server over loopback: connect, versions, room list,
// login, keep-alive, removal, two members in one room, lost connections, and the
// synchronous exchanges fed malformed answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "confmgr/ChairRefusal.h"
#include "confmgr/KickCause.h"
#include "confmgr/tests/ConfTestSupport.h"
#include "platform/qtcpc/qtcpc.h"

using namespace conftest;

namespace {

// Port 0 lets the system pick a free port. The port is read and the listener closed, so nothing
// listens there afterwards.
std::uint16_t ClosedPort()
{
    qtcpc::Listener listener;
    EXPECT_TRUE(listener.Listen("127.0.0.1", 0));
    const std::uint16_t port = listener.Port();
    listener.Close();
    return port;
}

ST_SERVER_ADDR Addr(std::uint16_t port)
{
    ST_SERVER_ADDR addr{};
    // The host is copied into the fixed szHost field; port 0 in the zeroed struct is replaced
    // below.
    std::strcpy(addr.szHost, "127.0.0.1");
    addr.wPort = port;
    return addr;
}

// A loopback port whose accept queue is full: a further connect neither succeeds nor fails.
class StuckPort {
public:
    // The listener binds to an ephemeral loopback port with a backlog of 0 and never accepts. The
    // non-blocking fillers take up the queue until one connect stays pending for 200 ms, at which
    // point poll returns 0 and filling stops.
    StuckPort()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(m_listen, 0);
        socklen_t len = sizeof(addr);
        // The port the system chose is read back after bind.
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Fill the queue until a connect stays pending.
        for (int i = 0; i < 8; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // Each filler is kept open, so its place in the queue stays taken until the
            // destructor.
            m_fillers.push_back(fd);
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
            pollfd pfd{fd, POLLOUT, 0};
            if (poll(&pfd, 1, 200) == 0)
                break;
        }
    }
    ~StuckPort()
    {
        for (int fd : m_fillers)
            close(fd);
        close(m_listen);
    }
    // The stuck port that tests put in their server lists.
    std::uint16_t port = 0;

private:
    int m_listen = -1;
    std::vector<int> m_fillers;
};

// The hex digest the tests pass for alice's password "abc".
const std::string kDigestAbc = "900150983cd24fb0d6963f7d28e17f72";

}  // namespace

TEST(ConfConnectTest, ListConnectTakesTheServerThatAnswers)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    // A refused address on either side of the live server, so the connect must skip the first
    // entry and stop before the last.
    const ST_SERVER_ADDR list[3] = {Addr(ClosedPort()), Addr(server.Port()), Addr(ClosedPort())};
    CConfManager manager;
    char serverVersion[12];
    EXPECT_EQ(manager.ConnectServerList(list, 3, "1.0.0.1", serverVersion), 0);
    EXPECT_STREQ(serverVersion, "1.0.0.1");
    // The winner is remembered: a login after a close reconnects to it.
    manager.CloseConf();
    // After CloseConf a poll reports -1.
    EXPECT_EQ(manager.PollRecv(), -1);
    EXPECT_EQ(manager.LoginConf(1, "alice", kDigestAbc.c_str(), 0), 0);
    // Two connections: the list connect and the one the login opened to the remembered server.
    EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(ConfConnectTest, ListConnectFailsWhenAllRefuse)
{
    const ST_SERVER_ADDR list[2] = {Addr(ClosedPort()), Addr(ClosedPort())};
    CConfManager manager;
    char serverVersion[12];
    EXPECT_EQ(manager.ConnectServerList(list, 2, "1.0.0.1", serverVersion), -1);
    EXPECT_FALSE(manager.IsConnected());
    // A count of 0 and a count of 64, with a two-entry array, both yield -1.
    EXPECT_EQ(manager.ConnectServerList(list, 0, "1.0.0.1", serverVersion), -1);
    EXPECT_EQ(manager.ConnectServerList(list, 64, "1.0.0.1", serverVersion), -1);
}

TEST(ConfConnectTest, ListConnectGivesUpOnServersThatNeverAnswer)
{
    StuckPort stuck;
    // The stuck port comes first, so the connect must give up on it before reaching the refused
    // one.
    const ST_SERVER_ADDR list[2] = {Addr(stuck.port), Addr(ClosedPort())};
    CConfManager manager;
    manager.SetLimits(10000, 20000, 300);
    char serverVersion[12];
    // Returns after the limit, and the pending connect is ended rather than waited for.
    EXPECT_EQ(manager.ConnectServerList(list, 2, "1.0.0.1", serverVersion), -1);
}

TEST(ConfConnectTest, VersionMismatchLeavesTheConnectionOpenForTheUpdateQuery)
{
    ConfServerConfig config = MakeConfig();
    config.version = "2.0.0.0";
    config.servers = {"127.0.0.1:8869", "127.0.0.2:8870"};
    config.update.offered = true;
    config.update.fileAddress = "127.0.0.9";
    config.update.filePort = 8875;
    config.update.fileConfId = 77;
    config.update.filePassword = 4321;
    CConfServer server{config};
    ASSERT_TRUE(server.Start());
    CConfManager manager;
    char serverVersion[12];
    ST_SERVER_ADDR* servers = nullptr;
    // 2 is the number of servers in the configured list.
    ASSERT_EQ(manager.ConnectServer("127.0.0.1", server.Port(), "1.0.0.1", serverVersion, &servers), 2);
    EXPECT_STRNE(serverVersion, "1.0.0.1");  // the caller reports -4 and offers the upgrade
    EXPECT_STREQ(serverVersion, "2.0.0.0");
    ASSERT_NE(servers, nullptr);
    EXPECT_STREQ(servers[1].szHost, "127.0.0.2");
    // Unary plus yields a prvalue copy, so EXPECT_EQ's reference parameters do not bind to the
    // struct field itself.
    EXPECT_EQ(+servers[1].wPort, 8870);

    ST_UPDATE_SERVER_ADDR* entries = nullptr;
    // The update query runs on the same connection that the version check left open.
    ASSERT_EQ(manager.GetUpdateServerAddr(GUID{}, "1.0.0.1", &entries), 1);
    EXPECT_EQ(entries[0].bUpgrade, 1);
    EXPECT_STREQ(entries[0].szFileServerIP, "127.0.0.9");
    EXPECT_EQ(+entries[0].wFileServerPort, 8875);
    EXPECT_EQ(+entries[0].dwFileConfID, 77u);
    EXPECT_EQ(+entries[0].dwFilePassword, 4321u);
}

TEST(ConfRoomListTest, FortyFiveRoomsArriveInPacketsOfTwentyTwentyAndFive)
{
    CConfServer server{MakeConfig(45)};
    ASSERT_TRUE(server.Start());

    // The server's packets as they travel.
    qtcpc_Startup();
    std::uint32_t handle = qtcpc_CreateSocket();
    // A raw client on the same server, so the packets are seen exactly as they travel rather than
    // after the manager has merged them.
    ASSERT_NE(qtcpc_Connect(handle, "127.0.0.1", server.Port()), 0);
    const Bytes ask = Message(REQUEST_CONF_LIST, 0, Body().text("alice", 64).text(kDigestAbc, 32));
    ASSERT_EQ(qtcpc_Send(handle, ask.data(), static_cast<int>(ask.size())), static_cast<int>(ask.size()));
    std::vector<BYTE> buffer(65536);
    // Rooms in each packet and its last flag: 20, 20 and then 5 with the flag set.
    const int expected[3][2] = {{20, 0}, {20, 0}, {5, 1}};
    for (const auto& packet : expected) {
        const int n = qtcpc_RecvTimeout(handle, buffer.data(), 65536, 5);
        // Each packet is a 15-byte header and counts part plus 74 bytes per room; for the last
        // packet, 15 + 74 × 5 = 385.
        ASSERT_EQ(n, 15 + 74 * packet[0]);
        // Bytes 10–11 hold this packet's count, 12–13 the total of 45, and byte 14 the last flag.
        EXPECT_EQ(buffer[10] | (buffer[11] << 8), packet[0]);
        EXPECT_EQ(buffer[12] | (buffer[13] << 8), 45);
        EXPECT_EQ(buffer[14], packet[1]);
    }
    qtcpc_Disconnect(handle);
    qtcpc_CloseSocket(&handle);
    qtcpc_Cleanup();

    Member alice;
    ASSERT_EQ(Connect(*alice.manager, server), 0);
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    ASSERT_EQ(alice.manager->GetConfList("alice", kDigestAbc.c_str(), &list, &total), 0);
    ASSERT_EQ(total, 45);
    // The merged list keeps server order: ids 1 to 45.
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(+list[i].ConfID, static_cast<DWORD>(i + 1));
    EXPECT_STREQ(list[44].szConfName, "Room 45");
    EXPECT_EQ(+list[0].wMaxUser, 16);
    // The list the manager handed out is released through the manager.
    alice.manager->FreeConfList();
}

TEST(ConfRoomListTest, RefusedUserGetsTheServersCodeAndTheConnectionCloses)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    CConfManager manager;
    ASSERT_EQ(Connect(manager, server), 0);
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    // 32771 is 0x8003, the server's refusal passed through as the return value.
    EXPECT_EQ(manager.GetConfList("alice", Md5Hex("wrong").c_str(), &list, &total), 32771);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_EQ(list, nullptr);
}

namespace {

// A room-list answer: count, total and last flag, then 74 bytes per room with ids from firstId and
// names "Room N". extraBytes zero bytes are appended to make the length wrong.
Bytes ListPacket(int count, int total, bool last, int firstId = 1, std::size_t extraBytes = 0)
{
    Body body;
    body.u16(count).u16(total).u8(last ? 1 : 0);
    for (int i = 0; i < count; ++i)
        body.u32(firstId + i).text("Room " + std::to_string(firstId + i), 64).u16(8).u16(0).u16(0);
    body.fill(extraBytes);
    return Message(RESPONSE_CONF_LIST, 0, body);
}

// Runs GetConfList against a server whose room-list answer is the given script. Passing keep lets
// the caller inspect the manager after the server is gone. Either way the server is destroyed when
// this returns.
int ListWith(CConfServer::Script script, ST_CONF_LIST_ITEM** list, int* total, CConfManager* keep = nullptr)
{
    CConfServer server{MakeConfig()};
    server.SetResponder(REQUEST_CONF_LIST, [&](const Bytes&) { return script; });
    EXPECT_TRUE(server.Start());
    CConfManager local;
    CConfManager& manager = keep ? *keep : local;
    manager.SetLimits(1000, 1000, 1000);
    EXPECT_EQ(Connect(manager, server), 0);
    return manager.GetConfList("alice", kDigestAbc.c_str(), list, total);
}

}  // namespace

TEST(ConfRoomListTest, MalformedPackets)
{
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    struct Case {
        const char* name;
        CConfServer::Script script;
        int result;
    } cases[] = {
        {"first packet one byte long", {{ListPacket(2, 2, true, 1, 1)}}, -3},
        {"first packet short of its header", {{Bytes(14, 0)}}, -2},
        {"second packet of wrong length", {{ListPacket(2, 5, false), ListPacket(2, 5, false, 3, 74)}}, -6},
        {"second packet missing", {{ListPacket(2, 5, false)}, true}, -5},
        {"refusal 0x8003", {{Message(RESPONSE_CONF_LIST, 0x8003, Body().u16(0).u16(0).u8(1))}}, 32771},
    };
    // In every case the list stays null and the connection is closed.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CConfManager manager;
        EXPECT_EQ(ListWith(c.script, &list, &total, &manager), c.result);
        EXPECT_EQ(list, nullptr);
        EXPECT_FALSE(manager.IsConnected());
    }
}

TEST(ConfRoomListTest, PacketsClaimingMoreRoomsThanTheTotalKeepOnlyTheTotal)
{
    CConfManager manager;
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    // The first packet alone overruns the announced total, and so would a later one.
    ASSERT_EQ(ListWith({{ListPacket(3, 2, true)}}, &list, &total, &manager), 0);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(+list[1].ConfID, 2u);
    // A second packet of 20 rooms after two already received, against a total of 3, adds only room
    // 3.
    ASSERT_EQ(ListWith({{ListPacket(2, 3, false), ListPacket(20, 3, true, 3)}}, &list, &total, &manager), 0);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(+list[2].ConfID, 3u);
}

TEST(ConfRoomListTest, RoomNamesWithoutTerminatorAreCut)
{
    Body body;
    // A name filling all 64 bytes with no terminator.
    body.u16(1).u16(1).u8(1).u32(9).fill(64, 'x').u16(8).u16(0).u16(0);
    CConfManager manager;
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    ASSERT_EQ(ListWith({{Message(RESPONSE_CONF_LIST, 0, body)}}, &list, &total, &manager), 0);
    // Cut to 63 characters, so the last byte holds the terminator.
    EXPECT_EQ(std::strlen(list[0].szConfName), 63u);
}

TEST(ConfConnectTest, ServerTextsWithoutTerminatorAreCut)
{
    CConfServer server{MakeConfig()};
    server.SetResponder(REQUEST_VERSION, [](const Bytes&) {
        return CConfServer::Script{
            {Message(RESPONSE_VERSION, 0, Body().fill(12, 'v').u8(1).fill(16, '9').u16(1).fill(34))}};
    });
    ASSERT_TRUE(server.Start());
    CConfManager manager;
    char serverVersion[12];
    ST_SERVER_ADDR* servers = nullptr;
    // 1: one server in the answer.
    ASSERT_EQ(manager.ConnectServer("127.0.0.1", server.Port(), "1.0.0.1", serverVersion, &servers), 1);
    // Both texts come back one shorter than their fields, ending in a terminator.
    EXPECT_EQ(std::strlen(serverVersion), 11u);
    EXPECT_EQ(std::strlen(servers[0].szHost), 15u);
}

TEST(ConfConnectTest, UpdateAnswerWhoseCountExceedsItsLength)
{
    ST_UPDATE_SERVER_ADDR entry{};
    entry.bUpgrade = 1;
    // The address fills its whole field with no terminator.
    std::memset(entry.szFileServerIP, '7', sizeof(entry.szFileServerIP));
    struct Case {
        Bytes answer;
        int result;
    } cases[] = {
        {Message(RESPONSE_GET_UPDATE_SERVER_ADDR, 0, Body().u8(3).raw(&entry, sizeof(entry))), 1},
        {Message(RESPONSE_GET_UPDATE_SERVER_ADDR, 0, Body().u8(2).fill(100)), -1},
        {Message(RESPONSE_GET_UPDATE_SERVER_ADDR, 0, Body().u8(0)), -1},
        {Message(RESPONSE_GET_UPDATE_SERVER_ADDR, 0, {}), -3},
    };
    for (auto& c : cases) {
        CConfServer server{MakeConfig()};
        server.SetResponder(REQUEST_GET_UPDATE_SERVER_ADDR,
                            [&](const Bytes&) { return CConfServer::Script{{c.answer}}; });
        ASSERT_TRUE(server.Start());
        CConfManager manager;
        ASSERT_EQ(Connect(manager, server), 0);
        ST_UPDATE_SERVER_ADDR* entries = nullptr;
        EXPECT_EQ(manager.GetUpdateServerAddr(GUID{}, "1.0.0.1", &entries), c.result);
        if (c.result == 1) {
            EXPECT_EQ(std::strlen(entries[0].szFileServerIP), 15u);
        }
    }
}

TEST(ConfLoginTest, RoomInformationAndMembersAlreadyPresent)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member bob;
    ASSERT_EQ(bob.Enter(server, "bob", "xyz"), 0);
    Member alice;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);

    const ST_CONFERENCE_INFO* info = alice.manager->GetConfInfo();
    EXPECT_EQ(+info->dwConfeID, 1u);
    EXPECT_STREQ(info->szConfName, "Room 1");
    EXPECT_EQ(info->bConfMode, 1);
    // Both user ids are multiples of 4.
    EXPECT_EQ(+info->wUserID & 3, 0);
    EXPECT_NE(+info->wUserID, 0);
    EXPECT_EQ(info->bUserType, 1);
    EXPECT_STREQ(info->szAVServerIP, "127.0.0.1");
    EXPECT_EQ(+info->wAVServerPort, 8870);
    EXPECT_EQ(+info->dwAVPassword, 11111u);
    EXPECT_EQ(+info->wWBServerPort, 8871);
    EXPECT_EQ(+info->dwWBPassword, 22222u);
    EXPECT_EQ(+info->wFTPServerPort, 8874);
    EXPECT_STREQ(info->szFTPUserName, "ftpuser");
    EXPECT_STREQ(info->szFTPPassword, "ftpsecret");
    EXPECT_EQ(+info->szScreenServerPort, 8872);
    EXPECT_EQ(+info->dwScreenPassword, 33333u);
    EXPECT_EQ(+info->wMediaServerPort, 8873);
    EXPECT_EQ(+info->dwMediaPassword, 44444u);

    IConfUserManager* users = alice.manager->GetUserManager();
    // The table is locked while count and contents are read, so both reads see the same members.
    users->Lock();
    ASSERT_EQ(users->GetUserCount(), 2);
    ST_USER_INFO all[2];
    ASSERT_EQ(users->GetAllUsers(all, 2), 2);
    users->Unlock();
    // Bob entered first and is listed first.
    EXPECT_EQ(+all[0].wUserID, bob.id);
    EXPECT_STREQ(all[0].szUserName, "bob");
    EXPECT_EQ(+all[1].wUserID, alice.id);
    EXPECT_EQ(bob.id & 3, 0);
    // Members announced during login reach a sink registered before it.
    EXPECT_TRUE(alice.notify.Has("add " + std::to_string(bob.id) + " bob"));
}

TEST(ConfLoginTest, WhatAClientSendsRightAfterEntering)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    CConfManager& m = *alice.manager;
    const WORD own = alice.id;
    // Clear the own member data; alone in the room: allow recording and chat; clear a
    // screen-broadcast record naming this client.
    const BYTE zeros[32] = {};
    const BYTE one = 1;
    // Each call returns 1 because its request went out; the answers are checked below.
    ASSERT_EQ(m.SetUserPrivateData(own, 0, 32, zeros, 1), 1);
    ASSERT_EQ(m.SetConfPrivateData(CPD_RECORD_FLAG, 1, &one, 1), 1);
    ASSERT_EQ(m.SetConfPrivateData(CPD_CHAT_FLAG, 1, &one, 1), 1);
    ASSERT_EQ(m.SetConfPrivateData(CPD_SCREEN_BROADCAST, 6, zeros, 0), 1);
    // Six messages: version and login, then these four in call order.
    ASSERT_TRUE(server.WaitFor([&] { return server.Received(0).size() >= 6; }));
    const auto received = server.Received(0);
    EXPECT_EQ(received[2], Message(REQUEST_SET_USER_PRIVATEDATA, 0, Body().u16(own).u8(1).u16(0).u16(32).fill(32)));
    // The record and chat flags are conference entries 270 and 271.
    EXPECT_EQ(received[3], Message(REQUEST_SET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(270).u16(1).u8(1)));
    EXPECT_EQ(received[4], Message(REQUEST_SET_CONF_PRIVATEDATA, 0, Body().u8(1).u16(271).u16(1).u8(1)));
    // The screen-broadcast clear sends six zero bytes to entry 0, with the last argument 0 in the
    // first byte.
    EXPECT_EQ(received[5], Message(REQUEST_SET_CONF_PRIVATEDATA, 0, Body().u8(0).u16(0).u16(6).fill(6)));

    // The server answers every member, the sender included.
    ASSERT_TRUE(alice.PollFor("confdata 0 6"));
    EXPECT_TRUE(alice.notify.Has("userdata " + std::to_string(own) + " 0 32"));
    EXPECT_TRUE(alice.notify.Has("confdata 270 1"));
    EXPECT_EQ(m.GetConfInfo()->bPrivateData[CPD_RECORD_FLAG], 1);
    EXPECT_EQ(m.GetConfInfo()->bPrivateData[CPD_CHAT_FLAG], 1);

    Member bob;
    ASSERT_EQ(bob.Enter(server, "bob", "xyz"), 0);
    // Bob, entering later, reads the flags alice set from the server's stored copy.
    EXPECT_EQ(bob.manager->GetConfInfo()->bPrivateData[CPD_RECORD_FLAG], 1);
    EXPECT_EQ(bob.manager->GetConfInfo()->bPrivateData[CPD_CHAT_FLAG], 1);
}

TEST(ConfLoginTest, KeepAliveCadenceFollowsTheInjectedClock)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    // Tick 100000 is the base from which the advances below are measured.
    qv::ManualClock clock(100000);
    Member alice;
    alice.manager->SetClock(&clock);
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    // A keep-alive request is a bare 10-byte header whose id bytes are 16 01.
    auto keepAlives = [&] {
        int n = 0;
        for (const auto& message : server.Received(0))
            n += message.size() == 10 && message[4] == 0x16 && message[5] == 0x01;
        return n;
    };
    // One poll (which may send a keep-alive), then a relayed message to oneself: when it
    // comes back, the server has handled everything sent before it.
    auto sync = [&] {
        const std::string mark = "data " + std::to_string(alice.id) + " " + std::to_string(alice.id) + " 999 0";
        // Old marks are removed first, so PollFor waits for this round's copy.
        alice.notify.events.erase(std::remove(alice.notify.events.begin(), alice.notify.events.end(), mark),
                                  alice.notify.events.end());
        if (alice.manager->PollRecv() < 0)
            return false;
        alice.manager->TransmitData(alice.id, 999, nullptr, 0);
        return alice.PollFor(mark);
    };

    // The first poll after login sends one at once; the answer is recorded.
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 1);
    clock.Advance(10000);  // exactly 10 s since the answer: not yet
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 1);
    // 10001 ms after the answer, a second request goes out.
    clock.Advance(1);
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 2);

    // Unanswered: one request a second, not more.
    server.SetAnswerKeepAlive(false);
    // With no answer, a resend waits until more than 1000 ms have passed. Advancing 1000 leaves
    // the count at 3, one more millisecond makes it 4, and 1001 more makes it 5.
    clock.Advance(10001);
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 3);
    clock.Advance(1000);
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 3);
    clock.Advance(1);
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 4);
    clock.Advance(1001);
    ASSERT_TRUE(sync());
    EXPECT_EQ(keepAlives(), 5);
}

TEST(ConfLoginTest, RemovedMemberIsRefusedWith4096UntilTheTimeIsUp)
{
    qv::ManualClock serverClock(5000);
    // The server's own clock, so the removal time can be moved on without waiting.
    CConfServer server{MakeConfig(), &serverClock};
    ASSERT_TRUE(server.Start());
    Member alice, bob;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    ASSERT_EQ(bob.Enter(server, "bob", "xyz"), 0);
    // Alice must hold the chair before she can remove bob.
    ASSERT_EQ(alice.manager->ObtainChair("chairpw"), 1);
    ASSERT_TRUE(alice.PollFor("type " + std::to_string(alice.id) + " 0"));
    // Two minutes; the refused logins count the seconds left.
    ASSERT_EQ(alice.manager->KickUser(bob.id, 2, "bye"), 1);

    ASSERT_TRUE(bob.PollFor("kick 2 bye"));
    EXPECT_EQ(bob.manager->KickCause(), KICK_BY_CHAIR);
    // The removed member's connection is closed.
    EXPECT_LT(bob.manager->PollRecv(), 0);
    // Alice sees bob removed with reason 1, against 0 for an ordinary leave.
    ASSERT_TRUE(alice.PollFor("remove " + std::to_string(bob.id) + " 1"));

    const int connections = server.ConnectionCount();
    const std::string digest = Md5Hex("xyz");
    // Each refused login opens a new connection that the refusal closes again.
    EXPECT_EQ(bob.manager->LoginConf(1, "bob", digest.c_str(), 0), 4096);
    EXPECT_EQ(bob.manager->GetKickLeftTime(), 120);
    EXPECT_FALSE(bob.manager->IsConnected());
    EXPECT_EQ(server.ConnectionCount(), connections + 1);

    serverClock.Advance(12500);
    EXPECT_EQ(bob.manager->LoginConf(1, "bob", digest.c_str(), 0), 4096);
    // 12.5 s of 120 gone leaves 107.5 s, reported as 108.
    EXPECT_EQ(bob.manager->GetKickLeftTime(), 108);
    EXPECT_EQ(server.ConnectionCount(), connections + 2);

    serverClock.Advance(107499);
    // 119999 ms gone leaves 1 ms, still reported as 1 second.
    EXPECT_EQ(bob.manager->LoginConf(1, "bob", digest.c_str(), 0), 4096);
    EXPECT_EQ(bob.manager->GetKickLeftTime(), 1);
    EXPECT_EQ(server.ConnectionCount(), connections + 3);

    serverClock.Advance(1);
    // At exactly 120000 ms the login is accepted.
    EXPECT_EQ(bob.manager->LoginConf(1, "bob", digest.c_str(), 0), 0);
    EXPECT_EQ(server.ConnectionCount(), connections + 4);
}

// A member who logs in to a room he is in already (his client died, or runs elsewhere)
// comes in at once, even to a locked room: his older session is removed with a reason,
// and no member list shows him twice.
TEST(ConfLoginTest, ASecondLoginRemovesTheFirstSession)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice, bob, bobAgain;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    ASSERT_EQ(bob.Enter(server, "bob", "xyz"), 0);
    ASSERT_TRUE(alice.PollFor("add " + std::to_string(bob.id) + " bob"));
    ASSERT_EQ(alice.manager->ObtainChair("chairpw"), 1);
    ASSERT_TRUE(alice.PollFor("type " + std::to_string(alice.id) + " 0"));
    // The room is locked, so the second login shows that a member already in the room gets in
    // anyway.
    ASSERT_EQ(alice.manager->LockConf(true), 1);
    ASSERT_TRUE(bob.PollFor("lock 1"));

    ASSERT_EQ(bobAgain.Enter(server, "bob", "xyz"), 0);
    // The new session gets its own id.
    ASSERT_NE(bobAgain.id, bob.id);
    EXPECT_TRUE(bob.PollFor("kick 0 Logged in elsewhere"));
    // The server's own removal says so in its result code, which no chair can set.
    EXPECT_EQ(bob.manager->KickCause(), KICK_LOGGED_IN_ELSEWHERE);
    EXPECT_LT(bob.manager->PollRecv(), 0) << "its connection is closed";
    // The old session leaves with reason 0, and the new one is announced.
    EXPECT_TRUE(alice.PollFor("remove " + std::to_string(bob.id) + " 0"));
    EXPECT_TRUE(alice.PollFor("add " + std::to_string(bobAgain.id) + " bob"));
    const auto names = [](Member& member) {
        IConfUserManager& users = *member.manager->GetUserManager();
        // 16 slots are enough for the two members expected; the names are sorted so the order of
        // arrival does not matter.
        std::vector<ST_USER_INFO> all(16);
        const int count = users.GetAllUsers(all.data(), int(all.size()));
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(all[i].szUserName);
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> expected = {"alice", "bob"};
    EXPECT_EQ(names(alice), expected);
    EXPECT_EQ(names(bobAgain), expected);
}

TEST(ConfLoginTest, RefusalsCloseTheConnection)
{
    ConfServerConfig config = MakeConfig();
    // With room 2 holding one member, carol fills it.
    config.rooms[1].capacity = 1;
    CConfServer server{config};
    ASSERT_TRUE(server.Start());
    Member carol;
    ASSERT_EQ(carol.Enter(server, "carol", "pw3", 2), 0);
    struct Case {
        const char* user;
        const char* password;
        DWORD room;
        int result;
    } cases[] = {
        {"alice", "wrong", 1, 0x8003},
        {"nobody", "abc", 1, 0x8003},
        {"alice", "abc", 99, 0x1002},
        {"alice", "abc", 2, 0x1004},
    };
    for (const Case& c : cases) {
        Member member;
        // Each refusal is returned as the result and leaves the manager disconnected.
        EXPECT_EQ(member.Enter(server, c.user, c.password, c.room), c.result);
        EXPECT_FALSE(member.manager->IsConnected());
    }
}

TEST(ConfLoginTest, MissingOrMalformedRoomInformationIsNotEntered)
{
    const Bytes ok = Message(RESPONSE_LOGIN_CONF, 0, {});
    // A room-information message of the right size, with a zeroed body.
    Bytes info = Message(RESPONSE_CONFERENCE_INFO, 0, Body().fill(sizeof(ST_CONFERENCE_INFO)));
    Bytes wrongId = info;
    // Changing the id's low byte at offset 4 keeps the length but names another message.
    wrongId[4] = 0x05;
    struct Case {
        const char* name;
        CConfServer::Script script;
        const char* line;
    } cases[] = {
        {"no room information", {{ok}, true}, "recv CONFERENCE_INFO size Error!\r\n"},
        {"short room information", {{ok, Bytes(info.begin(), info.end() - 1)}}, "recv CONFERENCE_INFO size Error!\r\n"},
        {"wrong message id", {{ok, wrongId}}, "recv CONFERENCE_INFO CmdID Error!\r\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        CConfServer server{MakeConfig()};
        server.SetResponder(REQUEST_LOGIN_CONF, [&](const Bytes&) { return c.script; });
        ASSERT_TRUE(server.Start());
        CConfManager manager;
        manager.SetLimits(500, 500, 500);
        ASSERT_EQ(Connect(manager, server), 0);
        // Each of the three cases gives -3 and closes the connection.
        EXPECT_EQ(manager.LoginConf(1, "alice", kDigestAbc.c_str(), 0), -3);
        EXPECT_FALSE(manager.IsConnected());
        EXPECT_TRUE(trace.Contains(c.line)) << trace.Text();
    }
}

TEST(ConfLoginTest, NotificationsArrivingDuringLoginAreDispatched)
{
    ST_CONFERENCE_INFO info{};
    info.dwConfeID = 1;
    info.wUserID = 4;
    // The name fills its field, to test the cut below.
    std::memset(info.szConfName, 'n', sizeof(info.szConfName));  // and no terminator
    const auto own = User(4, "alice");
    const auto bob = User(8, "bob");
    CConfServer server{MakeConfig()};
    server.SetResponder(REQUEST_LOGIN_CONF, [&](const Bytes&) {
        return CConfServer::Script{{
            Message(RESPONSE_LOGIN_CONF, 0, {}),
            Message(RESPONSE_CONFERENCE_INFO, 0, Body().raw(&info, sizeof(info))),
            NewUserMessage({own}, false),
            Message(NOTIFY_LOCK_CONF, 0, Body().u8(1)),
            Message(NOTIFY_TRANSMIT_DATA, 0, Body().u16(0).u16(8).u16(257).u16(1).u8('x')),
            NewUserMessage({bob}, true),
        }};
    });
    ASSERT_TRUE(server.Start());
    Member alice;
    alice.manager->SetNotify(&alice.notify);
    // Only Connect here; the login runs below, so messages scripted after it arrive while
    // LoginConf is still waiting.
    ASSERT_EQ(Connect(*alice.manager, server), 0);
    ASSERT_EQ(alice.manager->LoginConf(1, "alice", kDigestAbc.c_str(), 0), 0);
    EXPECT_EQ(alice.manager->GetUserManager()->GetUserCount(), 2);
    EXPECT_EQ(alice.manager->GetConfInfo()->bLockState, 1);
    // The lock and the relayed data are passed on in arrival order, and nothing else is recorded.
    EXPECT_EQ(alice.notify.events, (std::vector<std::string>{"lock 1", "data 0 8 257 1"}));
    // The unterminated name is cut to 63 characters.
    EXPECT_EQ(std::strlen(alice.manager->GetConfInfo()->szConfName), 63u);
}

TEST(ConfRoomTest, TwoMembersSeeEachOther)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice, bob;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    ASSERT_EQ(bob.Enter(server, "bob", "xyz"), 0);
    const std::string a = std::to_string(alice.id), b = std::to_string(bob.id);
    ASSERT_TRUE(alice.PollFor("add " + b + " bob"));

    // Chair, speech and presenter.
    ASSERT_EQ(alice.manager->ObtainChair("chairpw"), 1);
    ASSERT_TRUE(bob.PollFor("type " + a + " 0"));
    ASSERT_TRUE(alice.PollFor("type " + a + " 0"));
    // A wrong guess still returns 1: the request is sent, and the refusal comes as a notification.
    ASSERT_EQ(bob.manager->ObtainChair("guess"), 1);
    ASSERT_TRUE(bob.PollFor("chairrefused"));
    EXPECT_EQ(bob.manager->ChairRefusal(), CHAIR_REFUSED_PASSWORD);
    ASSERT_EQ(bob.manager->RequestSpeek(true), 1);
    // Speak events list member, status, end reason and speech parameter; while asking, the
    // parameter is 0.
    ASSERT_TRUE(alice.PollFor("speek " + b + " 1 0 0"));  // chair mode: asking
    ASSERT_EQ(alice.manager->AwardSpeek(bob.id, 2), 1);
    // Speaking comes with a non-zero speech parameter, kept in the record for later members.
    ASSERT_TRUE(bob.PollFor("speek " + b + " 2 0 " + b));
    ASSERT_TRUE(alice.PollFor("speek " + b + " 2 0 " + b));
    // The stored member record follows the status.
    EXPECT_EQ(alice.manager->GetUserManager()->FindUser(bob.id)->bSpeekStatus, 2);
    {
        Member carol;
        ASSERT_EQ(carol.Enter(server, "carol", "pw3"), 0);
        const ST_USER_INFO* seen = carol.manager->GetUserManager()->FindUser(bob.id);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->bSpeekStatus, 2);
        DWORD parameter = 0;
        // The speech parameter is read from the first four bytes of reserved.
        std::memcpy(&parameter, seen->reserved, sizeof(parameter));
        EXPECT_EQ(parameter, bob.id);
    }
    // An end of speech says why: taken away (2) or given up (1).
    ASSERT_EQ(alice.manager->AwardSpeek(bob.id, 0), 1);
    // The chair ending the speech gives end reason 2.
    ASSERT_TRUE(bob.PollFor("speek " + b + " 0 2 0"));
    bob.notify.events.clear();
    ASSERT_EQ(alice.manager->AwardSpeek(bob.id, 2), 1);
    ASSERT_TRUE(bob.PollFor("speek " + b + " 2 0 " + b));
    ASSERT_EQ(bob.manager->RequestSpeek(false), 1);
    // Giving it up gives end reason 1.
    ASSERT_TRUE(alice.PollFor("speek " + b + " 0 1 0"));
    ASSERT_EQ(alice.manager->AwardLeading(bob.id, 2), 1);
    ASSERT_TRUE(bob.PollFor("leading " + b + " 2 0"));
    EXPECT_EQ(bob.manager->GetConfInfo()->bLeadingStatus, 2);
    ASSERT_TRUE(alice.PollFor("leading " + b + " 2 0"));
    // Awarded to nobody in the room: the presenter keeps it.
    ASSERT_EQ(alice.manager->AwardLeading(0x0FF0, 2), 1);
    ASSERT_EQ(alice.manager->TransmitData(alice.id, 999, nullptr, 0), 1);
    ASSERT_TRUE(alice.PollFor("data " + a + " " + a + " 999 0"));
    EXPECT_FALSE(alice.notify.Has("leading " + b + " 0 2"));
    // Taking it over sends bob an end with reason 2 and makes alice presenter.
    ASSERT_EQ(alice.manager->ObtainLeading(), 1);  // the chair takes it over
    ASSERT_TRUE(bob.PollFor("leading " + a + " 2 0"));
    EXPECT_TRUE(bob.notify.Has("leading " + b + " 0 2"));  // taken away
    EXPECT_EQ(bob.manager->GetConfInfo()->bLeadingStatus, 0);
    ASSERT_EQ(alice.manager->AbandonLeading(), 1);
    ASSERT_TRUE(bob.PollFor("leading " + a + " 0 1"));  // given up

    // Relayed data to everyone and to one member; the layout copy.
    const BYTE hello[2] = {'h', 'i'};
    ASSERT_EQ(bob.manager->TransmitData(0, 257, hello, 2), 1);
    ASSERT_TRUE(alice.PollFor("data 0 " + b + " 257 2"));
    // The payload reaches the other member unchanged.
    EXPECT_EQ(alice.notify.transmitted.back(), Bytes({'h', 'i'}));
    Bytes layout(56, 7);
    // The layout state, type 258, is also stored as the recipient's last copy.
    ASSERT_EQ(alice.manager->TransmitData(bob.id, TD_LAYOUT_STATE, layout.data(), 56), 1);
    ASSERT_TRUE(bob.PollFor("data " + b + " " + a + " 258 56"));
    BYTE copy[56];
    // GetLastTransmitData returns the 56 stored bytes.
    EXPECT_EQ(bob.manager->GetLastTransmitData(copy, 56), 56);

    // Video broadcast, lock, device info.
    ASSERT_EQ(alice.manager->BroadcastVideo(static_cast<WORD>(bob.id + 1), 1), 1);
    // Bob's video state becomes 2, and the broadcast id is passed on in the event.
    ASSERT_TRUE(bob.PollFor("broadcast " + b + " 0 2 " + std::to_string(bob.id + 1)));
    EXPECT_EQ(bob.manager->GetUserManager()->GetUserVideoState(bob.id), 2);
    ASSERT_EQ(alice.manager->LockConf(true), 1);
    ASSERT_TRUE(bob.PollFor("lock 1"));
    Member carol;
    // 0x1006: the room is locked.
    EXPECT_EQ(carol.Enter(server, "carol", "pw3"), 0x1006);  // locked room
    ASSERT_EQ(bob.manager->UpdateDeviceInfo(1, 1, 2, 1, 1, 0), 1);
    // The six device values appear in the event as digits, in argument order.
    ASSERT_TRUE(alice.PollFor("device " + b + " 112110"));
    ASSERT_EQ(bob.manager->RecvVideo(alice.id), 1);
    // A granted video comes with a non-zero receive value; 0 would stop it.
    ASSERT_TRUE(bob.PollFor("recvvideo " + a + " 0 " + a));

    // Leaving.
    bob.manager->CloseConf();
    // Closing empties the leaving member's own table.
    EXPECT_EQ(bob.manager->GetUserManager()->GetUserCount(), 0);
    ASSERT_TRUE(alice.PollFor("remove " + b + " 0"));
    EXPECT_EQ(alice.manager->GetUserManager()->GetUserCount(), 1);
}

TEST(ConfRoomTest, PollWithoutAWaitTakesOnlyWhatHasArrived)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice, bob;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    ASSERT_EQ(bob.Enter(server, "bob", "xyz"), 0);
    // Polls return at once instead of waiting.
    alice.manager->SetPollLimit(0);
    const std::string b = std::to_string(bob.id);
    ASSERT_TRUE(alice.PollFor("add " + b + " bob"));
    // Bob's entry can bring alice more than the add (his states), and alice's first poll sent
    // a keep-alive whose answer may still be on its way. A marker from bob comes after the
    // first, one alice sends herself after the second: once both are back, nothing is left.
    const std::string a = std::to_string(alice.id);
    ASSERT_EQ(bob.manager->TransmitData(alice.id, 998, nullptr, 0), 1);
    ASSERT_TRUE(alice.PollFor("data " + a + " " + b + " 998 0"));
    ASSERT_EQ(alice.manager->TransmitData(alice.id, 998, nullptr, 0), 1);
    ASSERT_TRUE(alice.PollFor("data " + a + " " + a + " 998 0"));
    // Every poll now finds nothing, and the keep-alive still went out.
    alice.notify.events.clear();
    alice.notify.transmitted.clear();
    // Each poll returns 0 when nothing has arrived.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(alice.manager->PollRecv(), 0);
    EXPECT_TRUE(alice.notify.events.empty());
    // Messages that arrive are taken whole, in the order sent.
    const BYTE first[3] = {1, 2, 3}, second[1] = {4};
    ASSERT_EQ(bob.manager->TransmitData(alice.id, 999, first, 3), 1);
    // Two messages in quick succession, checked below as two separate deliveries, in order.
    ASSERT_EQ(bob.manager->TransmitData(alice.id, 999, second, 1), 1);
    ASSERT_TRUE(alice.PollFor("data " + std::to_string(alice.id) + " " + b + " 999 1"));
    ASSERT_EQ(alice.notify.transmitted.size(), 2u);
    EXPECT_EQ(alice.notify.transmitted[0], Bytes({1, 2, 3}));
    EXPECT_EQ(alice.notify.transmitted[1], Bytes({4}));
    int keepAlives = 0;
    // Keep-alives are counted with the same header test as in the cadence test.
    for (const auto& message : server.Received(0))  // alice's connection
        keepAlives += message.size() == 10 && message[4] == 0x16 && message[5] == 0x01;
    EXPECT_GE(keepAlives, 1);
}

TEST(ConfRoomTest, LostConnectionMakesPollNegative)
{
    CConfServer server{MakeConfig()};
    ASSERT_TRUE(server.Start());
    Member alice;
    ASSERT_EQ(alice.Enter(server, "alice", "abc"), 0);
    // The server ends the connection from its side.
    server.DropUser(alice.id);
    int result = 0;
    // Up to 200 polls, stopping at the first negative result.
    for (int i = 0; i < 200 && result >= 0; ++i)
        result = alice.manager->PollRecv();
    EXPECT_LT(result, 0);
    // Once lost, the connection stays lost: the next poll is negative too.
    EXPECT_LT(alice.manager->PollRecv(), 0);
}

TEST(ConfExchangeTest, SynchronousAnswersAtAndBelowTheirMinimumLength)
{
    // 23 bytes: 10 header bytes, the 12-byte version and one byte.
    const Bytes version23 = Message(RESPONSE_VERSION, 0, Body().text("1.0.0.1", 12).u8(0));
    // A login answer of bare header, with the removed-member result code.
    const Bytes kicked = Message(RESPONSE_LOGIN_CONF, LOGIN_RESULT_KICKED, {});
    // 12 bytes: header plus the 2-byte time left.
    const Bytes left12 = Message(RESPONSE_KICK_LEFT_TIME, 0, Body().u16(30));
    Bytes left12WrongId = left12;
    // Changing the low id byte at offset 4 names another message at the same length.
    left12WrongId[4] = 0x06;
    enum Step { kConnect, kList, kLogin };
    struct Case {
        const char* name;
        WORD request;
        CConfServer::Script script;
        Step step;
        int result;
        WORD leftTime;
        const char* line;
    } cases[] = {
        {"version of 22 bytes",
         REQUEST_VERSION,
         {{Bytes(version23.begin(), version23.end() - 1)}},
         kConnect,
         -3,
         0,
         "receive server response false!"},
        {"version of 23 bytes", REQUEST_VERSION, {{version23}}, kConnect, 0, 0, nullptr},
        {"room list of 15 bytes", REQUEST_CONF_LIST, {{ListPacket(0, 0, true)}}, kList, 0, 0, nullptr},
        {"login answer of 9 bytes",
         REQUEST_LOGIN_CONF,
         {{Bytes(kicked.begin(), kicked.end() - 1)}},
         kLogin,
         -2,
         0,
         "receive server response login size error! nRevc=9"},
        {"left time of 11 bytes",
         REQUEST_LOGIN_CONF,
         {{kicked, Bytes(left12.begin(), left12.end() - 1)}},
         kLogin,
         4096,
         0,
         "recv KickLeftTime size Error!"},
        {"left time with another id",
         REQUEST_LOGIN_CONF,
         {{kicked, left12WrongId}},
         kLogin,
         4096,
         0,
         "recv KickLeftTime CmdID Error!"},
        {"left time of 12 bytes", REQUEST_LOGIN_CONF, {{kicked, left12}}, kLogin, 4096, 30, "user kicked!"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        CConfServer server{MakeConfig()};
        server.SetResponder(c.request, [&](const Bytes&) { return c.script; });
        ASSERT_TRUE(server.Start());
        CConfManager manager;
        manager.SetLimits(500, 500, 500);
        int result = Connect(manager, server);
        if (c.step == kList) {
            ST_CONF_LIST_ITEM* list = nullptr;
            // total starts at -1, so the expected 0 shows the call wrote it.
            int total = -1;
            result = manager.GetConfList("alice", kDigestAbc.c_str(), &list, &total);
            EXPECT_EQ(total, 0);
        } else if (c.step == kLogin) {
            result = manager.LoginConf(1, "alice", kDigestAbc.c_str(), 0);
        }
        // A short or mislabelled time-left answer still yields 4096 but leaves the time at 0; only
        // the 12-byte answer sets 30.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(manager.GetKickLeftTime(), c.leftTime);
        if (c.line != nullptr) {
            EXPECT_TRUE(trace.Contains(c.line));
        }
    }
}
