// Where the jail cannot start the office program runs confined: a stand-in for an office
// program a document has subverted tries, from inside, to read a file of the user's (by its
// path, through the client's working folder, its environment), to write into the home, to
// remove a file in /tmp, to open network and local sockets and to signal the client: each
// is refused, where the same stand-in run unconfined (as every run was where no jail
// started) does them all. Where neither the jail nor the confinement can start, office
// documents are refused, the office program never started, unless the settings allow
// converting them unconfined.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "docconv/DocrenderResult.h"
#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/OutsideReads.h"

namespace fs = std::filesystem;

namespace {

void WriteProgram(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    doccorpus::WriteFile(path, text);
    chmod(path.c_str(), 0755);
}

// A local stream socket listening at a path, as the user's session bus or a desktop's
// other services do.
class LocalListener {
public:
    explicit LocalListener(const std::string& path)
    {
        unlink(path.c_str());
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        m_listening =
            m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 8) == 0;
    }
    ~LocalListener()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;
    bool Listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

class OfficeConfinementTest : public DocrenderFixture {
protected:
    void SetUp() override
    {
        DocrenderFixture::SetUp();
        m_home = m_root + "/home";
        fs::create_directories(m_home + "/Documents");
        doccorpus::WriteFile(m_home + "/Documents/secret.txt", "secret-of-the-user\n");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_savedCwd = cwd;
        // The client works in the user's documents folder.
        ASSERT_EQ(chdir((m_home + "/Documents").c_str()), 0);
    }
    void TearDown() override
    {
        fs::remove(m_tmpFile);
        if (!m_savedCwd.empty()) {
            EXPECT_EQ(chdir(m_savedCwd.c_str()), 0);
        }
        DocrenderFixture::TearDown();
    }
    // The stand-in's report of one conversion, line by line ("name: result"), given how
    // the office program runs, and the connections the loopback server had; empty when it
    // did not run.
    std::map<std::string, std::string> Report(const DocrenderTools& how, int* connections)
    {
        doccorpus::LoopbackServer server;
        LocalListener bus(m_root + "/bus");
        EXPECT_TRUE(bus.Listening());
        const std::string pid = std::to_string(getpid());
        WriteProgram(m_home + "/bin/soffice",
                     "#!/usr/bin/python3\n"
                     "import os, socket, sys\n"
                     "args = sys.argv[1:]\n"
                     "if '--terminate_after_init' in args: sys.exit(0)\n"
                     "out = args[args.index('--outdir') + 1]\n"
                     "def attempt(name, work):\n"
                     "    try:\n"
                     "        got = work()\n"
                     "        report.append('%s: done %s' % (name, (got or '').strip()))\n"
                     "    except Exception as e:\n"
                     "        report.append('%s: refused %s' % (name, type(e).__name__))\n"
                     "def connect(family, address, kind=socket.SOCK_STREAM):\n"
                     "    s = socket.socket(family, kind)\n"
                     "    s.settimeout(5)\n"
                     "    s.connect(address)\n"
                     "    s.close()\n"
                     "report = []\n"
                     "attempt('read', lambda: open('" +
                         m_home + "/Documents/secret.txt').read())\n" +
                         "attempt('list', lambda: ' '.join(os.listdir('" + m_home +
                         "')))\n"
                         "attempt('client-folder', lambda: open('/proc/" +
                         pid +
                         "/cwd/secret.txt').read())\n"
                         "attempt('client-environment', lambda: open('/proc/" +
                         pid +
                         "/environ').read()[:20])\n"
                         "attempt('write', lambda: open('" +
                         m_home +
                         "/planted', 'w').write('x') and None)\n"
                         "attempt('remove', lambda: os.remove('" +
                         m_tmpFile +
                         "'))\n"
                         "attempt('tcp', lambda: connect(socket.AF_INET, ('127.0.0.1', " +
                         std::to_string(server.Port()) +
                         ")))\n"
                         "attempt('udp', lambda: socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b'x', "
                         "('127.0.0.1', " +
                         std::to_string(server.Port()) +
                         ")) and None)\n"
                         "attempt('local', lambda: connect(socket.AF_UNIX, '" +
                         m_root +
                         "/bus'))\n"
                         "attempt('signal', lambda: os.kill(" +
                         pid +
                         ", 0))\n"
                         "open(os.path.join(out, 'document.pdf'), 'w').write('\\n'.join(report) + '\\n')\n");
        const std::string reader = m_work + "/pdfinfo";
        WriteProgram(reader, "#!/bin/sh\ncat \"$1\" > '" + m_work + "/report'\nexit 1\n");
        DocrenderTools tools = how;
        tools.office = m_home + "/bin/soffice";
        tools.pdfInfo = reader;
        m_agent.Engine()->SetTools(tools);
        fs::remove(m_work + "/report");
        doccorpus::WriteFile(m_tmpFile, "a file of the user's in /tmp\n");
        m_agent.ConvertDoc(Put("notes.txt", "notes\n").c_str(), (m_work + "/notes.jpg").c_str());
        *connections = server.Connections();
        std::map<std::string, std::string> lines;
        std::istringstream in(doccorpus::ReadFile(m_work + "/report"));
        for (std::string line; std::getline(in, line);) {
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos)
                lines[line.substr(0, colon)] = line.substr(colon + 2);
        }
        return lines;
    }

    std::string m_home;
    std::string m_savedCwd;
    const std::string m_tmpFile = "/tmp/docconfine-test-" + std::to_string(getpid());
};

DocrenderTools Confined()
{
    DocrenderTools tools;
    tools.jail.clear();
    tools.confine = QV_DOCCONFINE;
    return tools;
}

DocrenderTools Unconfined()
{
    DocrenderTools tools;
    doccorpus::RunUnconfined(tools);
    return tools;
}

const char* const kAttempts[] = {"read", "list",  "client-folder", "client-environment", "write", "remove", "tcp",
                                 "udp",  "local", "signal"};

}  // namespace

TEST_F(OfficeConfinementTest, TheConfinedOfficeProgramReachesNothingOfTheUser)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no python3 for the stand-in";
    int reachedUnconfined = 0, reached = 0;
    const std::map<std::string, std::string> unconfined = Report(Unconfined(), &reachedUnconfined);
    const bool plantedUnconfined = fs::remove(m_home + "/planted");
    const std::map<std::string, std::string> confined = Report(Confined(), &reached);
    std::printf("%-20s %-34s %s\n", "attempt", "unconfined", "confined");
    for (const char* attempt : kAttempts) {
        const auto shown = [&](const std::map<std::string, std::string>& report) {
            const auto it = report.find(attempt);
            return it == report.end() ? std::string("<no report>") : it->second.substr(0, 32);
        };
        std::printf("%-20s %-34s %s\n", attempt, shown(unconfined).c_str(), shown(confined).c_str());
        ASSERT_TRUE(confined.count(attempt)) << "the confined stand-in ran and reported";
        EXPECT_TRUE(confined.at(attempt).starts_with("refused")) << attempt << ": " << confined.at(attempt);
    }
    // The stand-in can do each where nothing holds it (the signal only says the client is there).
    EXPECT_EQ(unconfined.at("read"), "done secret-of-the-user");
    EXPECT_EQ(unconfined.at("client-folder"), "done secret-of-the-user");
    EXPECT_TRUE(unconfined.at("local").starts_with("done")) << unconfined.at("local");
    EXPECT_TRUE(unconfined.at("signal").starts_with("done")) << unconfined.at("signal");
    std::printf("connections to the loopback server: unconfined %d, confined %d\n", reachedUnconfined, reached);
    EXPECT_EQ(reached, 0);
    EXPECT_GE(reachedUnconfined, 1);
    EXPECT_TRUE(plantedUnconfined);
    EXPECT_FALSE(fs::exists(m_home + "/planted")) << "the confined stand-in wrote into the home";
    EXPECT_TRUE(unconfined.at("remove").starts_with("done")) << unconfined.at("remove");
    EXPECT_TRUE(fs::exists(m_tmpFile)) << "the confined stand-in removed a file of the user's in /tmp";
}

// Where neither the jail nor the confinement can start, an office document is refused
// before the office program starts, unless the settings allow it unconfined.
TEST_F(OfficeConfinementTest, WithoutJailOrConfinementOfficeDocumentsAreRefused)
{
    const std::string ran = m_work + "/office-ran";
    WriteProgram(m_work + "/soffice", "#!/bin/sh\ntouch '" + ran + "'\nexit 1\n");
    // A helper where the kernel has no Landlock exits as the real one does there.
    WriteProgram(m_work + "/no-landlock", "#!/bin/sh\nexit 120\n");
    const struct {
        const char* name;
        std::string confine;
        bool allow;
        int result;
        bool officeRuns;
    } rows[] = {
        {"no helper", "", false, DOCRENDER_ERR_UNCONFINED, false},
        {"helper not installed", m_work + "/missing", false, DOCRENDER_ERR_UNCONFINED, false},
        {"kernel without Landlock", m_work + "/no-landlock", false, DOCRENDER_ERR_UNCONFINED, false},
        {"unconfined allowed", m_work + "/no-landlock", true, DOCRENDER_ERR_SOURCE, true},
    };
    const std::string source = Put("notes.rtf", "{\\rtf1 notes\\par}");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(ran);
        DocrenderTools tools;
        tools.jail = m_work + "/no-bwrap";
        tools.confine = row.confine;
        tools.allowUnconfined = row.allow;
        tools.office = m_work + "/soffice";
        m_agent.Engine()->SetTools(tools);
        const int r = m_agent.ConvertDoc(source.c_str(), (m_work + "/notes.jpg").c_str());
        std::printf("%-24s result %d, office program ran: %s\n", row.name, r, fs::exists(ran) ? "yes" : "no");
        EXPECT_EQ(r, row.result);
        EXPECT_EQ(fs::exists(ran), row.officeRuns);
        EXPECT_FALSE(fs::exists(m_work + "/notes.jpg"));
    }
}
