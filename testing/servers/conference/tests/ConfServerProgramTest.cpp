// The reference conference server's configuration file and its program.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/Md5.h"
#include "confmgr/ConfManager.h"
#include "testing/servers/conference/ConfServerConfig.h"

// Declared so that posix_spawn can hand the test's own environment to the child.
extern char** environ;

namespace {

// mkstemp replaces the XXXXXX with a unique name and creates the file. Its descriptor is closed
// and the text is written through a stream; the caller removes the file.
std::string WriteIni(const std::string& text)
{
    char path[] = "/tmp/qvconfserverXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << text;
    return path;
}

// Room 2 sets only id and name, so it checks the default capacity. The non-ASCII user and room
// names check that UTF-8 passes through unchanged.
const char kIni[] =
    "[server]\nversion=3.1.4.1\nservers=127.0.0.1:8869;127.0.0.2:9000\n"
    "[users]\nalice=abc\n张三=密码\n"
    "[room.1]\nid=7\nname=会议室\ncapacity=4\npassword=chair\nmode=1\n"
    "[room.2]\nid=9\nname=Free\n"
    "[av]\naddress=10.0.0.1\nport=8870\npassword=4000000000\n"
    "[file]\naddress=10.0.0.2\nport=21\nuser=ftp\npassword=secret\n"
    "[update]\noffered=1\naddress=10.0.0.3\nport=8875\nconfid=5\npassword=6\n"
    "guid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n";

}  // namespace

TEST(ConfServerConfigTest, ReadsEverySection)
{
    const std::string path = WriteIni(kIni);
    ConfServerConfig config;
    std::string error;
    ASSERT_TRUE(ConfServerConfig::Load(path, config, error)) << error;
    EXPECT_EQ(config.version, "3.1.4.1");
    EXPECT_EQ(config.servers, (std::vector<std::string>{"127.0.0.1:8869", "127.0.0.2:9000"}));
    EXPECT_EQ(config.users.at("张三"), "密码");
    ASSERT_EQ(config.rooms.size(), 2u);
    EXPECT_EQ(config.rooms[0].id, 7u);
    EXPECT_EQ(config.rooms[0].name, "会议室");
    EXPECT_EQ(config.rooms[0].capacity, 4);
    EXPECT_EQ(config.rooms[0].password, "chair");
    EXPECT_EQ(config.rooms[0].mode, 1);
    EXPECT_EQ(config.rooms[1].capacity, 16);
    EXPECT_EQ(config.av.address, "10.0.0.1");
    EXPECT_EQ(config.av.password, 4000000000u);
    EXPECT_EQ(config.file.port, 21);
    EXPECT_EQ(config.fileUser, "ftp");
    EXPECT_EQ(config.filePassword, "secret");
    EXPECT_TRUE(config.update.offered);
    EXPECT_EQ(config.update.fileConfId, 5u);
    EXPECT_EQ(config.update.fileId[0], 0x3C);  // the GUID's bytes as they sit in memory
    EXPECT_EQ(config.update.fileId[15], 0xF0);
    std::remove(path.c_str());

    // A missing file fails before Load touches config.
    EXPECT_FALSE(ConfServerConfig::Load("/nonexistent/conference.ini", config, error));
    // A file with users but no room section fails.
    const std::string empty = WriteIni("[users]\na=b\n");
    EXPECT_FALSE(ConfServerConfig::Load(empty, config, error));
    std::remove(empty.c_str());
}

// Port 0 makes the program choose a free port. The test learns that port from the first line the
// program prints, then logs in with a real client.
TEST(ConfServerProgramTest, StartsOnAFreePortAndServesALogin)
{
    const std::string program = QV_CONFSERVER_PROGRAM;
    const std::string ini = WriteIni(kIni);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes stdout into the pipe and closes the read end, so only the test holds that
    // end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("0"), const_cast<char*>(ini.c_str()),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Without this close, the test's own write end would keep the pipe open, and the drain loop
    // below would never see end of file.
    close(out[1]);

    // First line: "qvconfserver listening on 127.0.0.1:<port>"
    std::string line;
    char c;
    // Byte by byte, stopping exactly at the end of the first line; main flushes stdout after
    // printing it.
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    const std::size_t colon = line.rfind(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const int port = std::atoi(line.c_str() + colon + 1);
    ASSERT_GT(port, 0) << line;

    CConfManager manager;
    char serverVersion[12];
    // The client offers the same version as [server] version in kIni, and the server echoes it
    // back.
    EXPECT_EQ(manager.ConnectServer("127.0.0.1", static_cast<WORD>(port), "3.1.4.1", serverVersion, nullptr), 2);
    EXPECT_STREQ(serverVersion, "3.1.4.1");
    ST_CONF_LIST_ITEM* list = nullptr;
    int total = 0;
    // Both rooms from kIni are listed for the non-ASCII user.
    EXPECT_EQ(manager.GetConfList("张三", Md5Hex("密码").c_str(), &list, &total), 0);
    EXPECT_EQ(total, 2);
    // Room 7 is the id of [room.1]. The AV password from [av], above the signed 32-bit range,
    // reaches the client intact.
    EXPECT_EQ(manager.LoginConf(7, "alice", Md5Hex("abc").c_str(), 0), 0);
    EXPECT_EQ(manager.GetConfInfo()->dwAVPassword, 4000000000u);
    manager.CloseConf();

    // main blocks SIGTERM and waits for it with sigwait, then stops the server and returns 0,
    // which is what the checks expect.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Drain what it printed; its users' passwords are never among it.
    std::string rest;
    char buffer[256];
    ssize_t n;
    // This reads until end of file, which is possible only because the child has exited and the
    // test closed its write end.
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0)
        rest.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    EXPECT_EQ(rest.find("abc"), std::string::npos);
    EXPECT_EQ(rest.find("密码"), std::string::npos);
    std::remove(ini.c_str());
}
