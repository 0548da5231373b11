// The program started the way the room-switch program restarts it: the login on its
// command line, the password on standard input. What reaches the conference server, the
// main frame's media login, the named event, and what the log never holds.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "client/app/LoginError.h"
#include "common/NamedEvent.h"
#include "client/tests/MainTestEnv.h"
#include "common/LangText.h"
#include "common/Md5.h"
#include "common/TraceLog.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/tests/ScopedEnv.h"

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
    const int pid =
        qv::SpawnProcess(program, {"127.0.0.1", "alice", "-", std::to_string(kRoomId), "0", "E4711"}, options);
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

    // The room is named on the command line: connect, then straight into it, no room list.
    ASSERT_GE(requests.size(), 5u);
    const std::vector<WORD> expected = {REQUEST_VERSION, REQUEST_LOGIN_CONF, REQUEST_SET_CONF_PRIVATEDATA,
                                        REQUEST_SET_CONF_PRIVATEDATA, REQUEST_SET_USER_PRIVATEDATA};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(CommandOf(requests[i]), expected[i]) << "request " << i;
    for (const CConfServer::Bytes& request : requests)
        EXPECT_NE(CommandOf(request), REQUEST_CONF_LIST);
    ST_REQUEST_LOGIN_CONF login;
    ASSERT_GE(requests[1].size(), sizeof login);
    std::memcpy(&login, requests[1].data(), sizeof login);
    EXPECT_EQ(DWORD{login.dwConfID}, kRoomId);
    EXPECT_STREQ(login.szUserName, "alice");
    EXPECT_EQ(std::string(login.szPassword, 32), Md5Hex("secret1"));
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

// Runs the program copied into dir offscreen with args, the password file as its standard
// input and its standard error kept; the exit status, or nullopt when it did not end.
std::optional<int> RunProgram(const std::string& dir, const std::vector<std::string>& args, const std::string& password,
                              std::string* err)
{
    const char* run = std::getenv("QV_RUN_DIR");
    const std::string program = dir + "Quvelan";
    std::filesystem::copy_file(std::string(run ? run : ".") + "/Quvelan", program,
                               std::filesystem::copy_options::overwrite_existing);
    qv::test::WriteFile(dir + "password.txt", password + "\n");
    const std::string errPath = dir + "quvelan.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (dir + "password.txt").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 90000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    *err = qv::test::ReadFile(errPath);
    if (!ended || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

struct RefusalCase {
    const char* name;
    const char* password;
    DWORD room;
    bool otherVersion;
    WORD refusal;  // the login answer the server gives
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppCommandLineRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused command-line login says why and ends the program: no room, no event, no
// login dialog; a server of another version starts the upgrade program instead.
TEST_P(AppCommandLineRefusal, ShowsWhyAndEndsWithoutTheLoginDialog)
{
    const RefusalCase& c = GetParam();
    const char* run = std::getenv("QV_RUN_DIR");
    if (access((std::string(run ? run : ".") + "/Quvelan").c_str(), X_OK) != 0)
        GTEST_SKIP() << "no program";
    ClientDir dir;
    ConfServerConfig config = logintest::MakeConfig({"项目周会"});
    if (c.otherVersion)
        logintest::OfferUpgrade(config);
    CConfServer server(config);
    ASSERT_TRUE(server.Start());
    dir.SetClientVersion(logintest::kVersion, server.Port());
    const std::string upgrader = dir.Path() + "QVUpgrade";
    qv::test::WriteFile(upgrader,
                        "#!/bin/sh\nread pw\nprintf '%s\\n' \"$@\" \"$pw\" > \"$(dirname \"$0\")/args.txt\"\n");
    chmod(upgrader.c_str(), 0755);
    // The transfer library the upgrade needs beside it; the client copied here loads it too.
    std::filesystem::copy_file(std::string(run) + "/libQuvlF.so", dir.Path() + "libQuvlF.so");

    std::string err;
    const std::optional<int> status =
        RunProgram(dir.Path(), {"127.0.0.1", "alice", "-", std::to_string(c.room), "0", "E4712"}, c.password, &err);
    ASSERT_TRUE(status.has_value()) << err;
    EXPECT_NE(*status, 0);
    EXPECT_FALSE(CNamedEvent::Exists("E4712"));
    std::vector<WORD> commands = logintest::ReceivedCommands(server, 0);
    const std::string title = "Quvelan: " + LoadLangString("IDS_QUVELAN") + ": ";
    if (c.otherVersion) {
        EXPECT_EQ(commands, (std::vector<WORD>{REQUEST_VERSION, REQUEST_GET_UPDATE_SERVER_ADDR}));
        const std::string args = dir.Path() + "temp/args.txt";
        EXPECT_TRUE(WaitUntil([&] { return qv::test::ReadFile(args).find("3456") != std::string::npos; }));
        EXPECT_EQ(qv::test::ReadFile(args), "127.0.0.9\n7070\n12\n-\n00000000-0000-0000-0000-000000000000\n" +
                                                dir.Path() + "temp/UpgradeNew\n0\n3456\n");
        EXPECT_EQ(err.find(title), std::string::npos) << err;  // no text: the upgrade takes over
        return;
    }
    // No room list on this path: the entry itself refuses, and says why.
    ASSERT_GE(commands.size(), 2u) << err;
    EXPECT_EQ(commands[0], REQUEST_VERSION);
    EXPECT_EQ(commands[1], REQUEST_LOGIN_CONF);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), REQUEST_LOGIN_CONF), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), REQUEST_CONF_LIST), 0);
    EXPECT_NE(err.find(title + LoginErrorText(c.refusal, 0)), std::string::npos) << err;
}

struct FirstStartCase {
    const char* name;
    const char* stored;  // the language already in Vemoloni.ini; null: none yet
    const char* lang;
    const char* language;  // what the file holds afterwards
};

void PrintTo(const FirstStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppFirstStart : public ::testing::TestWithParam<FirstStartCase> {};

// The language of a first start follows the desktop's locale, a stored one stays; what the
// program says on its terminal is in that language. The log it names is the one it writes,
// a numbered one while another writer holds the usual file.
TEST_P(AppFirstStart, SpeaksTheChosenLanguageAndNamesItsOwnLog)
{
    const FirstStartCase& c = GetParam();
    const char* run = std::getenv("QV_RUN_DIR");
    if (access((std::string(run ? run : ".") + "/Quvelan").c_str(), X_OK) != 0)
        GTEST_SKIP() << "no program";
    ClientDir dir;
    qv::IniFile::WriteString("Language", "Language", c.stored, dir.Path() + "Vemoloni.ini");
    CConfServer server(logintest::MakeConfig({"项目周会"}));
    ASSERT_TRUE(server.Start());
    dir.SetClientVersion(logintest::kVersion, server.Port());
    qv::test::MakeDir(dir.Path() + "log");
    const bool held = c.stored != nullptr;  // the cases with a choice also run beside a holder
    std::optional<CTraceLog> holder;
    if (held)
        holder.emplace(TRACE_OUTPUT_FILE, TRACE_LEVEL_INFO, (dir.Path() + "log/Quvelan.log").c_str(), 0);

    std::string err;
    std::optional<int> status;
    {
        qv::test::ScopedEnv env({{"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}});
        status = RunProgram(dir.Path(), {"127.0.0.1", "alice", "-", std::to_string(kRoomId), "0"}, "wrong", &err);
    }
    ASSERT_TRUE(status.has_value()) << err;
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", dir.Path() + "Vemoloni.ini"), c.language);

    // The texts of the chosen file, whatever the test process itself selected.
    g_strLangFile.clear();
    SelectLanguageFile(c.language);
    const std::string log = dir.Path() + (held ? "log/Quvelan.2.log" : "log/Quvelan.log");
    std::string announced = LoadLangString("IDS_TERM_LOG");
    announced.replace(announced.find("%s"), 2, log);
    EXPECT_NE(err.find("Quvelan: " + announced + "\n"), std::string::npos) << err;
    std::string login = LoadLangString("IDS_TERM_LOGIN");
    for (const std::string& value : {std::string("127.0.0.1"), std::string("alice"), std::to_string(kRoomId)})
        login.replace(login.find("%s"), 2, value);
    EXPECT_NE(err.find("Quvelan: " + login + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Quvelan: " + LoadLangString("IDS_QUVELAN") + ": "), std::string::npos) << err;
    EXPECT_NE(qv::test::ReadFile(log).find("Command Line Params Count = 6"), std::string::npos);
    if (held) {
        EXPECT_EQ(qv::test::ReadFile(dir.Path() + "log/Quvelan.log"), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppFirstStart,
    ::testing::Values(FirstStartCase{"chinese locale", nullptr, "zh_CN.UTF-8", "Simplified Chinese"},
                      FirstStartCase{"english locale", nullptr, "en_US.UTF-8", "English"},
                      FirstStartCase{"c locale", nullptr, "C", "English"},
                      FirstStartCase{"english kept", "English", "zh_CN.UTF-8", "English"},
                      FirstStartCase{"chinese kept", "Simplified Chinese", "C", "Simplified Chinese"}),
    [](const ::testing::TestParamInfo<FirstStartCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

INSTANTIATE_TEST_SUITE_P(Cases, AppCommandLineRefusal,
                         ::testing::Values(RefusalCase{"wrong password", "wrong", kRoomId, false, 0x8003},
                                           RefusalCase{"no such room", "secret1", 999, false, 0x1002},
                                           RefusalCase{"other version", "secret1", kRoomId, true, 0}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
