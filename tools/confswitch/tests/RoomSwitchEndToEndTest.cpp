// The room switch with the real programs: the chair moves bob, whose running client starts
// the room-switch program and closes; the window shows the chair's message and its steps
// and starts the client again, which enters the new room of the reference conference
// server. Values that look like Qt options reach neither program's Qt.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "common/NamedEvent.h"
#include "client/panels/RoomList.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/tests/ScopedEnv.h"
#include "testing/servers/conference/ConfServer.h"
#include "testing/servers/media/AVServer.h"
#include "tools/confswitch/tests/RoomhopTestEnv.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kFirstRoom = 101;
constexpr DWORD kSecondRoom = 102;

// Copies the programs into dir (a program's folder is its file's) with the libraries of
// the run folder beside them.
void InstallPrograms(const std::string& dir, std::initializer_list<const char*> programs)
{
    const std::string run = roomhoptest::RunDir();
    for (const char* program : programs)
        fs::copy_file(run + program, dir + program, fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(run)) {
        if (entry.path().extension() == ".so") {
            std::error_code ec;
            fs::create_symlink(entry.path(), dir + entry.path().filename().string(), ec);
        }
    }
}

// Both rooms on one conference server, with a reachable audio/video server.
struct TwoRooms {
    TwoRooms()
    {
        ST_AV_SERVER_OPTIONS options;
        options.bCheckPassword = true;
        options.dwPassword = maintest::kAVPassword;
        av.Start(options);
        ConfServerConfig config = logintest::MakeConfig({"项目周会", "销售例会"});
        config.rooms[0].password = maintest::kChairPassword;
        config.av.port = av.Port();
        config.av.password = maintest::kAVPassword;
        config.screen.port = 1;
        config.media.port = 1;
        conf = std::make_unique<CConfServer>(config);
        conf->Start(0);
    }
    ~TwoRooms()
    {
        conf->Stop();
        av.Stop();
    }
    // True when some connection asked to enter room as its login.
    bool LoginTo(DWORD room)
    {
        for (int i = 0; i < conf->ConnectionCount(); ++i) {
            for (const CConfServer::Bytes& message : conf->Received(i)) {
                ST_CONF_HEAD head{};
                ST_REQUEST_LOGIN_CONF login{};
                if (message.size() < sizeof login)
                    continue;
                std::memcpy(&head, message.data(), sizeof head);
                std::memcpy(&login, message.data(), sizeof login);
                if (head.wCmdID == REQUEST_LOGIN_CONF && login.dwConfID == room)
                    return true;
            }
        }
        return false;
    }
    CAVServer av;
    std::unique_ptr<CConfServer> conf;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(RoomSwitchEndToEnd, ChairMovesBobAndTheRestartedClientEntersTheNewRoom)
{
    maintest::ClientDir dir;  // Simplified Chinese
    logintest::MessageCapture messages;
    TwoRooms servers;
    InstallPrograms(dir.Path(), {"Quvelan", "Roomhop"});
    qv::IniFile::WriteInt("appinfo", "port", servers.conf->Port(), dir.ProgramIni());

    // Bob's running client, started the way a room switch starts it.
    qv::SpawnOptions options;
    options.stdinData = "secret2\n";
    const int oldBob = qv::SpawnProcess(dir.Path() + "Quvelan",
                                        {"127.0.0.1", "bob", "-", std::to_string(kFirstRoom), "0", "E1"}, options);
    ASSERT_GT(oldBob, 0);
    std::unique_ptr<QMainFrame> chair = maintest::LoginFrame(servers.conf->Port(), "alice", "secret1");
    ASSERT_NE(chair, nullptr);
    maintest::TakeChair(*chair);
    WORD bobId = 0;
    const bool together = maintest::WaitUntil(
        [&] {
            bobId = servers.conf->UserId("bob");
            const ST_USER_INFO* own = chair->FindUser(chair->GetMyUserID());
            return bobId != 0 && chair->FindUser(bobId) && own && own->bUserType == 0;
        },
        60000);
    if (!together)
        kill(oldBob, SIGKILL);
    ASSERT_TRUE(together);

    const std::string message = "请到销售例会";
    const ST_ROOM_INFO room =
        CRoomList::ToRecord({"销售例会", "127.0.0.1", std::to_string(kSecondRoom), "bob", "secret2", message});
    chair->SendUserData(bobId, TD_SWITCH_CONF, &room, sizeof room);

    // Bob's old client closes by itself.
    int status = 0;
    const bool closed = maintest::WaitUntil([&] { return waitpid(oldBob, &status, WNOHANG) == oldBob; }, 60000);
    if (!closed) {
        kill(oldBob, SIGKILL);
        waitpid(oldBob, &status, 0);
    }
    ASSERT_TRUE(closed);
    EXPECT_TRUE(WIFEXITED(status));

    // The window says what the chair said and each step, and the new client is in room 102.
    const std::string log = dir.Path() + "log/Roomhop.log";
    const std::string entered = LoadLangString("IDS_TCEXIT3");
    const bool answered = maintest::WaitUntil([&] { return Contains(qv::test::ReadFile(log), entered); }, 90000);
    const std::string text = qv::test::ReadFile(log);
    EXPECT_TRUE(answered) << text;
    EXPECT_TRUE(servers.LoginTo(kSecondRoom));
    EXPECT_TRUE(Contains(text, message + " | " + LoadLangString("IDS_TCEXIT1"))) << text;
    EXPECT_LT(text.find(LoadLangString("IDS_TCEXIT2")), text.find(entered)) << text;
    EXPECT_FALSE(Contains(text, "secret2"));
    EXPECT_FALSE(Contains(qv::test::ReadFile(dir.Path() + "log/Quvelan.log"), "secret2"));

    // The conference server goes away: the new client ends and takes its event with it.
    servers.conf->Stop();
    const std::string runtime = qv::GetRuntimeDir();
    auto events = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(runtime))
            n += entry.path().filename().string().rfind("event-E", 0) == 0;
        return n;
    };
    EXPECT_TRUE(maintest::WaitUntil([&] { return events() == 0; }, 60000));
}

TEST(RoomSwitchProgram, OptionLookingValuesNeverReachQt)
{
    maintest::ClientDir dir("English");
    InstallPrograms(dir.Path(), {"Roomhop"});
    // A stand-in client that notes its arguments and its standard input and says it is up.
    const std::string noted = dir.Path() + "client.args";
    const std::string piped = dir.Path() + "client.stdin";
    qv::test::WriteFile(dir.Path() + "Quvelan", "#!/bin/sh\ncat > '" + piped + "'\nprintf '%s\\n' \"$@\" > '" + noted +
                                                    "'\ntouch \"$XDG_RUNTIME_DIR/quvelan/event-$6\"\n");
    ::chmod((dir.Path() + "Quvelan").c_str(), 0755);
    // An old client that has already ended.
    const int ended = qv::SpawnProcess("/bin/true", {});
    ASSERT_TRUE(qv::WaitProcess(ended, 10000).has_value());

    // Qt would take "-platform nonexistent" as its platform plugin and abort.
    qv::test::ScopedEnv noShots({{"QUVELAN_SHOT_DIR", nullptr}});
    qv::SpawnOptions options;
    options.stdinData = "pw";
    const int roomhop = qv::SpawnProcess(
        dir.Path() + "Roomhop", {std::to_string(ended), "127.0.0.1", "102", "-platform", "nonexistent", "-"}, options);
    ASSERT_GT(roomhop, 0);
    const std::optional<int> status = qv::WaitProcess(roomhop, 60000);
    if (!status)
        qv::TerminateProcess(roomhop);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(qv::test::ReadFile(noted), "127.0.0.1\nnonexistent\n-\n102\n0\nE" + std::to_string(roomhop) + "\n");
    EXPECT_EQ(qv::test::ReadFile(piped), "pw\n");
}

TEST(RoomSwitchProgram, TheClientLeavesOptionLookingArgumentsToItsLogin)
{
    maintest::ClientDir dir("English");
    InstallPrograms(dir.Path(), {"Quvelan"});
    qv::SpawnOptions options;
    options.stdinData = "x\n";
    options.quiet = true;
    const int client =
        qv::SpawnProcess(dir.Path() + "Quvelan", {"-platform", "nonexistent", "-", "101", "0", "E9"}, options);
    ASSERT_GT(client, 0);
    const std::optional<int> status = qv::WaitProcess(client, 60000);
    if (!status)
        qv::TerminateProcess(client);
    ASSERT_TRUE(status.has_value());
    // Not an abort from Qt: the login with server "-platform" failed and said so.
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(Contains(qv::test::ReadFile(dir.Path() + "log/Quvelan.log"), "Command Line Params Count = 7"));
}
