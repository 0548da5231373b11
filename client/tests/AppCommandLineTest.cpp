// The program started the way the room-switch program restarts it: the login on its
// command line, the password on standard input. What reaches the conference server, the
// main frame's media login, the named event, and what the log never holds.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "client/app/NamedEvent.h"
#include "client/tests/MainTestEnv.h"
#include "common/Md5.h"
#include "platform/IniFile.h"
#include "platform/Process.h"

using namespace maintest;

namespace {

constexpr WORD kMediaLoginRequest = 0x1101;

WORD CommandOf(const CConfServer::Bytes& message)
{
    ST_CONF_HEAD head{};
    std::memcpy(&head, message.data(), sizeof head);
    return head.wCmdID;
}

TEST(AppCommandLine, RoomSwitchRestartLogsInFromTheCommandLine)
{
    const char* run = std::getenv("QV_RUN_DIR");
    const std::string built = std::string(run ? run : ".") + "/Quvelan";
    if (access(built.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no program at " << built;
    ClientDir dir;
    Servers servers({{"alice", "secret1"}});
    // The program's folder is its file's: a copy makes the test folder its program folder.
    const std::string program = dir.Path() + "Quvelan";
    std::filesystem::copy_file(built, program);
    qv::IniFile::WriteInt("appinfo", "port", servers.Port(), dir.ProgramIni());

    qv::SpawnOptions options;
    options.stdinData = "secret1\n";
    const int pid = qv::SpawnProcess(
        program, {"127.0.0.1", "alice", "-", std::to_string(kRoomId), "0", "E4711"}, options);
    ASSERT_GT(pid, 0);

    // The event appears once the room is entered, just before the main window runs.
    const bool entered = WaitUntil([] { return CNamedEvent::Exists("E4711"); }, 60000);
    const bool media = entered && WaitUntil([&] { return servers.AV().Members() == 1; }, 30000);
    const std::vector<CConfServer::Bytes> requests = servers.Conf().Received(0);
    servers.Conf().Stop();  // a lost connection: the client releases and ends
    std::optional<int> status = qv::WaitProcess(pid, 30000);
    if (!status) {
        kill(pid, SIGKILL);
        status = qv::WaitProcess(pid, 5000);
    }
    ASSERT_TRUE(entered);
    EXPECT_TRUE(media);

    ASSERT_GE(requests.size(), 6u);
    const std::vector<WORD> expected = {REQUEST_VERSION, REQUEST_CONF_LIST, REQUEST_LOGIN_CONF,
                                        REQUEST_SET_CONF_PRIVATEDATA, REQUEST_SET_CONF_PRIVATEDATA,
                                        REQUEST_SET_USER_PRIVATEDATA};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(CommandOf(requests[i]), expected[i]) << "request " << i;
    ST_REQUEST_CONF_LIST list;
    ASSERT_GE(requests[1].size(), sizeof list);
    std::memcpy(&list, requests[1].data(), sizeof list);
    EXPECT_STREQ(list.szUserName, "alice");
    EXPECT_EQ(std::string(list.szPassword, 32), Md5Hex("secret1"));
    ST_REQUEST_LOGIN_CONF login;
    ASSERT_GE(requests[2].size(), sizeof login);
    std::memcpy(&login, requests[2].data(), sizeof login);
    EXPECT_EQ(DWORD{login.dwConfID}, kRoomId);
    bool mediaLogin = false;
    for (const ST_AV_SERVER_EVENT& event : servers.AV().Events())
        mediaLogin |= event.wCmdID == kMediaLoginRequest;
    EXPECT_TRUE(mediaLogin);

    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(CNamedEvent::Exists("E4711"));
    const std::string log = qv::test::ReadFile(dir.Path() + "log/Quvelan.log");
    EXPECT_NE(log.find("Command Line Params Count = 7"), std::string::npos);
    EXPECT_EQ(log.find("secret1"), std::string::npos);
    EXPECT_EQ(log.find(Md5Hex("secret1")), std::string::npos);
}

}  // namespace
