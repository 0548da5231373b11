// The command-line login the room-switch program uses, and the upgrade launch: what
// reaches the child's command line and what only its standard input.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "client/app/CommandLine.h"
#include "client/room/GuidText.h"
#include "client/app/LoginSteps.h"
#include "client/app/UpgradeLaunch.h"
#include "client/panels/ClientSettings.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/tests/TempDir.h"

using namespace logintest;

namespace {

class TraceCapture {
public:
    TraceCapture()
    {
        g_TraceLog.SetDebugSink([this](const char* text, std::size_t n) { log.append(text, n); });
    }
    ~TraceCapture() { g_TraceLog.SetDebugSink(nullptr); }
    std::string log;
};

struct CommandCase {
    std::vector<const char*> args;  // after the program name
    int result;
    const char* event;
    BYTE flag;
};

void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.args.size() << " arguments";
}

class CommandLineTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLineTest, ArgumentsFillTheLoginBlockAndThePasswordComesFromStdin)
{
    const CommandCase& c = GetParam();
    std::vector<const char*> argv{"Quvelan"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TraceCapture trace;
    ST_COMMAND_LOGIN login;
    const int result = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &login,
                                        [] { return std::string("pässwort\nrest"); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(trace.log.find("pässwort"), std::string::npos);
    EXPECT_EQ(trace.log.find("literal-secret"), std::string::npos);
    if (c.args.size() < 4) {
        EXPECT_NE(trace.log.find("Bad command params\r\n"), std::string::npos);
        return;
    }
    EXPECT_NE(trace.log.find("Command Line Params Count = " + std::to_string(argv.size())), std::string::npos);
    if (result == 0)
        return;
    EXPECT_STREQ(login.szServer, "127.0.0.1;10.0.0.2");
    EXPECT_STREQ(login.szUserName, "alice");
    EXPECT_STREQ(login.szPassword, "pässwort");
    EXPECT_EQ(login.dwConfID, 4021u);
    EXPECT_EQ(login.bLoginFlag, c.flag);
    EXPECT_STREQ(login.szEventName, c.event);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        CommandCase{{"127.0.0.1", "alice", "-"}, 0, "", 0},
        CommandCase{{"127.0.0.1;10.0.0.2", "alice", "-", "4021"}, 1, "", 0},
        CommandCase{{"127.0.0.1;10.0.0.2", "alice", "-", "4021", "1"}, 1, "", 1},
        CommandCase{{"127.0.0.1;10.0.0.2", "alice", "-", "4021", "2", "E12345"}, 1, "E12345", 2},
        CommandCase{{"127.0.0.1;10.0.0.2", "alice", "-", "4021", "0", "E1234567890123456789"}, 1, "E12345678901234", 0},
        // A password on the command line is visible to every user of the machine.
        CommandCase{{"127.0.0.1", "alice", "literal-secret", "4021"}, 0, "", 0}));

TEST(CommandLineSecret, OneLineIsReadAndTheOpenPipeDoesNotHoldTheClient)
{
    const struct {
        const char* written;
        const char* expected;
    } cases[] = {{"secret1\nmore after it", "secret1"},
                 {"dos-line\r\n", "dos-line"},
                 {"", ""},
                 {"0123456789abcdef", "0123456789"}};
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], c.written, std::strlen(c.written)), static_cast<ssize_t>(std::strlen(c.written)));
        if (c.written[0] == '\0')
            close(fds[1]);  // no line at all: the end of the input ends the read
        EXPECT_EQ(ReadSecretLine(fds[0], 10), c.expected) << c.written;
        close(fds[0]);
        if (c.written[0] != '\0')
            close(fds[1]);
    }
}

TEST(GuidText, TextRoundTripsAndMalformedTextIsRefused)
{
    GUID guid{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 0xff}};
    char text[37];
    ASSERT_EQ(GuidToString(guid, text), 1);
    EXPECT_STREQ(text, "12345678-9abc-def0-0102-0304050607ff");
    GUID back{};
    ASSERT_EQ(StringToGuid("12345678-9ABC-DEF0-0102-0304050607FF", &back), 1);
    EXPECT_EQ(std::memcmp(&back, &guid, sizeof guid), 0);
    for (const char* bad : {"", "12345678-9abc-def0-0102-0304050607f", "12345678x9abc-def0-0102-0304050607ff",
                            "12345678-9abc-def0-0102-0304050607fg", "12345678-9abc-def0-0102-0304050607ff0"})
        EXPECT_EQ(StringToGuid(bad, &back), 0) << bad;
}

// A stand-in upgrade program that writes down its arguments and its standard input, and
// the transfer library it needs beside it.
void WriteFakeUpgrader(const std::string& programDir)
{
    qv::test::WriteFile(programDir + "libQuvlF.so", "library");
    const std::string path = programDir + "QVUpgrade";
    qv::test::WriteFile(path,
                        "#!/bin/sh\n"
                        "d=$(dirname \"$0\")\n"
                        "printf '%s\\n' \"$0\" \"$@\" > \"$d/args.txt\"\n"
                        "cat > \"$d/stdin.txt\"\n");
    chmod(path.c_str(), 0755);
}

TEST(UpgradeLaunch, DownloadPasswordGoesThroughStdinNotTheCommandLine)
{
    qv::test::TempDir dir;
    WriteFakeUpgrader(dir.Path());
    qv::test::MakeDir(dir / "Language");
    qv::test::WriteFile(dir / "Language/Chinese.ini", "[Language]\nLanguage=x\n");
    qv::test::WriteFile(dir / "Com.ini", "[com]\n");
    const int pid =
        LaunchUpgrade("10.0.0.9", 8870, 77, 123456, "12345678-9abc-def0-0102-0304050607ff", {dir.Path(), dir.Path()});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(qv::WaitProcess(pid, 10000), std::optional<int>(0));
    const std::string temp = dir / "temp/";
    EXPECT_EQ(qv::test::ReadFile(temp + "args.txt"),
              temp + "QVUpgradeTmp\n10.0.0.9\n8870\n77\n-\n12345678-9abc-def0-0102-0304050607ff\n" + temp +
                  "UpgradeNew\n0\n");
    EXPECT_EQ(qv::test::ReadFile(temp + "stdin.txt"), "123456\n");
    EXPECT_TRUE(qv::test::FileExists(temp + "Language/Chinese.ini"));
    EXPECT_TRUE(qv::test::FileExists(temp + "Com.ini"));

    // A second attempt overwrites the copies, and a missing Language folder is no obstacle.
    std::filesystem::remove_all(dir / "Language");
    const int again = LaunchUpgrade("10.0.0.9", 8870, 77, 1, "g", {dir.Path(), dir.Path()});
    ASSERT_GT(again, 0);
    EXPECT_EQ(qv::WaitProcess(again, 10000), std::optional<int>(0));
    EXPECT_EQ(qv::test::ReadFile(temp + "stdin.txt"), "1\n");
}

TEST(UpgradeLaunch, InstalledClientCopiesTheProgramFolderIntoItsDataFolderAndStartsItThere)
{
    // Installed: programs, key and language files in a folder the user cannot write; the
    // user's settings and temp folder elsewhere.
    qv::test::TempDir programs, data;
    WriteFakeUpgrader(programs.Path());
    qv::test::WriteFile(programs / "upgrade.pub", "key");
    qv::test::MakeDir(programs / "Language");
    qv::test::WriteFile(programs / "Language/English.ini", "[Language]\nLanguage=English\n");
    qv::test::WriteFile(programs / "Com.ini", "[Find]\nINI=Quvelan.ini\n");
    // The user's copy of the ini, made by an older version; the running client is newer.
    const std::string mainIni = qv::GetExeBaseName() + ".ini";
    qv::test::WriteFile(data / mainIni, "[appinfo]\nVersion=1.0.0.1\nport=9000\n");
    const std::string running = g_clientSettings.version;
    g_clientSettings.version = "2.0.0.0";
    const UpgradeFolders folders{programs.Path(), data.Path()};
    const int pid = LaunchUpgrade("10.0.0.9", 8870, 77, 5, "g", folders);
    g_clientSettings.version = running;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(qv::WaitProcess(pid, 10000), std::optional<int>(0));
    const std::string temp = data / "temp/";
    EXPECT_EQ(qv::test::ReadFile(temp + "args.txt").substr(0, temp.size() + 13), temp + "QVUpgradeTmp\n");
    for (const char* copy : {"libQuvlF.so", "upgrade.pub", "Language/English.ini", "Com.ini"})
        EXPECT_TRUE(qv::test::FileExists(temp + copy)) << copy;
    EXPECT_FALSE(qv::test::FileExists(programs / "temp"));
    // What the upgrade program reads: Com.ini names the main ini beside it, which has the
    // user's settings and the running client's version.
    EXPECT_EQ(qv::IniFile::GetString("Find", "INI", "", temp + "Com.ini", 67), mainIni);
    EXPECT_EQ(qv::IniFile::GetString("appinfo", "Version", "", temp + mainIni, 19), "2.0.0.0");
    EXPECT_EQ(qv::IniFile::GetInt("appinfo", "port", 0, temp + mainIni), 9000);

    // Without the upgrade program (or its library) in the program folder nothing starts,
    // not even the copy an earlier attempt left, and the stale copies are gone.
    for (const char* missing : {"QVUpgrade", "libQuvlF.so"}) {
        WriteFakeUpgrader(programs.Path());
        std::filesystem::remove(programs / missing);
        EXPECT_EQ(LaunchUpgrade("10.0.0.9", 8870, 77, 5, "g", folders), -1) << missing;
        EXPECT_FALSE(qv::test::FileExists(temp + (std::string(missing) == "QVUpgrade" ? "QVUpgradeTmp" : missing)));
    }
}

// A link in the data folder's temp/ (to a folder or file of another user's): the copies
// replace a linked file rather than write through it, and a linked temp/ or temp/Language/
// is not used: nothing is written into the other user's folder.
TEST(UpgradeLaunch, ALinkInTheTempFolderIsNeitherFollowedNorWrittenThrough)
{
    struct Case {
        const char* name;
        const char* link;  // in the data folder, to the other user's folder (or a file there)
        bool toFile;
        bool starts;
    };
    const Case cases[] = {
        {"the upgrade program's copy a link", "temp/QVUpgradeTmp", true, true},
        {"the transfer library's copy a link", "temp/libQuvlF.so", true, true},
        {"the user's ini copy a link", "temp/<main ini>", true, true},
        {"temp/ a link", "temp", false, false},
        {"temp/Language/ a link", "temp/Language", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TempDir programs, data, other;
        WriteFakeUpgrader(programs.Path());
        qv::test::MakeDir(programs / "Language");
        qv::test::WriteFile(programs / "Language/English.ini", "[Language]\nLanguage=English\n");
        qv::test::WriteFile(programs / "Com.ini", "[Find]\nINI=Quvelan.ini\n");
        qv::test::WriteFile(data / (qv::GetExeBaseName() + ".ini"), "[appinfo]\nVersion=1.0.0.1\n");
        qv::test::WriteFile(other / "his", "his own\n");
        chmod(other.Path().c_str(), 0777);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(other.Path().c_str(), 65534, 65534), 0);
        }
        const std::string name = c.link;
        if (name.starts_with("temp/"))
            qv::test::MakeDir(data / "temp");
        const std::string link = data / (name == "temp/<main ini>" ? "temp/" + qv::GetExeBaseName() + ".ini" : name);
        ASSERT_EQ(symlink((c.toFile ? other / "his" : other.Path()).c_str(), link.c_str()), 0);

        const int pid = LaunchUpgrade("10.0.0.9", 8870, 77, 5, "g", {programs.Path(), data.Path()});
        if (c.starts) {
            ASSERT_GT(pid, 0);
            ASSERT_EQ(qv::WaitProcess(pid, 10000), std::optional<int>(0));
            struct stat st {};
            ASSERT_EQ(lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
        } else {
            EXPECT_EQ(pid, -1);
        }
        EXPECT_EQ(qv::test::ReadFile(other / "his"), "his own\n");
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(other.Path()))
            names.push_back(item.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"his"});
    }
}

class FakeUpdateSteps : public ILoginSteps {
public:
    int ConnectServer(const std::string&, std::string&) override { return 0; }
    int GetConfList(const std::string&, const std::string&, std::vector<ST_CONF_LIST_ITEM>&, std::string&) override
    {
        return 0;
    }
    int LoginConf(DWORD, const std::string&, const std::string&, WORD&, BYTE) override { return -1; }
    int GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries) override
    {
        *entries = list.data();
        return static_cast<int>(list.size());
    }
    std::vector<ST_UPDATE_SERVER_ADDR> list;
};

TEST(UpgradeLaunch, StartUpgradeUsesTheFirstEntryAndReportsWhatFails)
{
    ProgramDir dir;
    MessageCapture messages;
    FakeUpdateSteps steps;
    const std::string title = LoadLangString("IDS_QUVELAN") + "|";

    StartUpgrade(steps, {dir.Path(), dir.Path()});  // no entry
    EXPECT_EQ(messages.texts, std::vector<std::string>{title + LoadLangString("IDS_MES43")});

    messages.texts.clear();
    steps.list.resize(2);
    steps.list[1].bUpgrade = 1;
    StartUpgrade(steps, {dir.Path(), dir.Path()});  // the first entry offers nothing: silent
    EXPECT_TRUE(messages.texts.empty());

    steps.list[0].bUpgrade = 1;
    StartUpgrade(steps, {dir.Path(), dir.Path()});  // no upgrade program in the folder
    EXPECT_EQ(messages.texts, std::vector<std::string>{title + LoadLangString("IDS_MES42")});

    messages.texts.clear();
    WriteFakeUpgrader(dir.Path());
    std::memcpy(steps.list[0].szFileServerIP, "10.2.3.4", 9);
    steps.list[0].wFileServerPort = 9000;
    steps.list[0].dwFileConfID = 5;
    steps.list[0].dwFilePassword = 77;
    StartUpgrade(steps, {dir.Path(), dir.Path()});
    EXPECT_TRUE(messages.texts.empty());
    const std::string args = dir.Path() + "temp/args.txt";
    // The upgrade program is started, not waited for: give a loaded machine time to run it.
    for (int i = 0; i < 6000 && qv::test::ReadFile(args).find("\n0\n") == std::string::npos; ++i)
        usleep(10000);
    EXPECT_NE(qv::test::ReadFile(args).find("10.2.3.4\n9000\n5\n-\n00000000-0000-0000-0000-000000000000\n"),
              std::string::npos);
}

}  // namespace
