// Logging in through the conference client base against the reference servers: what
// reaches the conference server and in which order, and the main frame's login of its
// media-control object into the audio/video server.

#include <gtest/gtest.h>

#include <cstring>

#include "client/panels/ClientSettings.h"
#include "client/panels/DlgUserList.h"
#include "client/tests/MainTestEnv.h"
#include "common/Md5.h"
#include "platform/IniFile.h"

using namespace maintest;

namespace {

// The media session's login request (its protocol header cannot share a unit with the
// conference protocol's).
constexpr WORD kMediaLoginRequest = 0x1101;

std::vector<CConfServer::Bytes> Requests(CConfServer& server)
{
    return server.Received(0);
}

WORD CommandOf(const CConfServer::Bytes& message)
{
    ST_CONF_HEAD head{};
    std::memcpy(&head, message.data(), sizeof(head));
    return head.wCmdID;
}

}  // namespace

TEST(MainLogin, RequestsReachTheServerInOrderAndMediaLogsIn)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers({{"alice", "secret1"}});
    auto frame = LoginFrame(servers, "alice", "secret1");
    ASSERT_NE(frame, nullptr);
    const WORD own = frame->GetMyUserID();
    ASSERT_NE(own, 0);

    ASSERT_TRUE(WaitUntil([&] { return Requests(servers.Conf()).size() >= 6; }));
    const auto requests = Requests(servers.Conf());
    std::vector<WORD> ids;
    for (const auto& message : requests)
        ids.push_back(CommandOf(message));
    // Version, room list, login, then the private data of a member alone in the room:
    // record flag, chat flag, own private data cleared.
    const std::vector<WORD> expected = {REQUEST_VERSION,
                                        REQUEST_CONF_LIST,
                                        REQUEST_LOGIN_CONF,
                                        REQUEST_SET_CONF_PRIVATEDATA,
                                        REQUEST_SET_CONF_PRIVATEDATA,
                                        REQUEST_SET_USER_PRIVATEDATA};
    ASSERT_GE(ids.size(), expected.size());
    EXPECT_EQ(std::vector<WORD>(ids.begin(), ids.begin() + 6), expected);

    ST_REQUEST_VERSION version;
    std::memcpy(&version, requests[0].data(), sizeof(version));
    EXPECT_STREQ(version.szVersion, logintest::kVersion);
    ST_REQUEST_CONF_LIST list;
    ASSERT_GE(requests[1].size(), sizeof(list));
    std::memcpy(&list, requests[1].data(), sizeof(list));
    EXPECT_STREQ(list.szUserName, "alice");
    EXPECT_EQ(std::string(list.szPassword, 32), Md5Hex("secret1"));
    ST_REQUEST_LOGIN_CONF login;
    std::memcpy(&login, requests[2].data(), sizeof(login));
    EXPECT_EQ(DWORD{login.dwConfID}, kRoomId);
    EXPECT_EQ(std::string(login.szPassword, 32), Md5Hex("secret1"));

    ST_REQUEST_SET_CONF_PRIVATEDATA record, chat;
    std::memcpy(&record, requests[3].data(), sizeof(record));
    std::memcpy(&chat, requests[4].data(), sizeof(chat));
    EXPECT_EQ(WORD{record.wOffset}, CPD_RECORD_FLAG);
    EXPECT_EQ(requests[3].back(), 1);
    EXPECT_EQ(WORD{chat.wOffset}, CPD_CHAT_FLAG);
    EXPECT_EQ(requests[4].back(), 1);
    ST_REQUEST_SET_USER_PRIVATEDATA mine;
    std::memcpy(&mine, requests[5].data(), sizeof(mine));
    EXPECT_EQ(WORD{mine.wUserID}, own);
    EXPECT_EQ(std::size_t{mine.wSize}, USER_PRIVATE_DATA_SIZE);

    // InitEx runs from the window's one-shot timer and logs the main media control in
    // with the own user id and the room's audio/video password.
    ASSERT_TRUE(WaitUntil([&] { return servers.AV().Members() == 1; }));
    bool loggedIn = false;
    for (const ST_AV_SERVER_EVENT& event : servers.AV().Events())
        loggedIn |= event.wCmdID == kMediaLoginRequest && event.wMediaID == own;
    EXPECT_TRUE(loggedIn);
    ASSERT_TRUE(WaitUntil([&] { return frame->LoginAVResult() == 1; }));
    EXPECT_NE(History(*frame).find("登录音视频服务器成功"), std::string::npos);
    ASSERT_NE(frame->UserList(), nullptr);
    EXPECT_NE(frame->UserList()->FindUser(own), nullptr);
}

TEST(MainLogin, ConnectFailureGivesTheLanguageText)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers({{"alice", "secret1"}});
    QMainFrame frame;
    // A port nobody listens on.
    char error[256] = {};
    const int result = frame.ConnectServer("127.0.0.1;", error);
    EXPECT_LT(result, 0);
    EXPECT_NE(std::string(error), "");
    EXPECT_EQ(frame.ConnectServer("", error), -1);
}

TEST(MainLogin, DifferentServerVersionKeepsTheConnectionForTheUpdateQuery)
{
    ClientDir dir;
    dir.SetClientVersion("9.9.9.9", 8869);
    logintest::MessageCapture messages;
    Servers servers({{"alice", "secret1"}});
    qv::IniFile::WriteInt("appinfo", "port", servers.Port(), g_strProgramIni);
    QMainFrame frame;
    char error[256] = {};
    EXPECT_EQ(frame.ConnectServer("127.0.0.1", error), -4);
    EXPECT_STREQ(frame.ServerVersion(), logintest::kVersion);
    // The connection stays open: the update query reaches the server.
    ST_UPDATE_SERVER_ADDR* entries = nullptr;
    frame.GetUpdateServerAddr(&entries);
    const auto ids = logintest::ReceivedCommands(servers.Conf(), 0);
    EXPECT_EQ(ids, (std::vector<WORD>{REQUEST_VERSION, REQUEST_GET_UPDATE_SERVER_ADDR}));
}

TEST(MainLogin, RefusedRoomListShowsItsText)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    Servers servers({{"alice", "secret1"}});
    qv::IniFile::WriteInt("appinfo", "port", servers.Port(), g_strProgramIni);
    QMainFrame frame;
    char error[256] = {};
    ASSERT_EQ(frame.ConnectServer("127.0.0.1", error), 0);
    ST_CONF_LIST_ITEM* rooms = nullptr;
    int count = 0;
    EXPECT_EQ(frame.GetConfList("alice", "wrong", &rooms, &count), 0);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(rooms, nullptr);
}
