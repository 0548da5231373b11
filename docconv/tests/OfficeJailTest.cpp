// The office program's jail holds nothing of the user: a program in a home folder (a
// wrapper, or a suite unpacked there) brings only itself or its suite's install folder in,
// never the home; the program inside gets our short environment, not the client's, runs in
// a session of its own (it cannot type into the client's terminal, nor read it), and a job
// that changes its profile leaves the next job's profile as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "docconv/DocrenderResult.h"
#include "docconv/OfficeJail.h"
#include "docconv/tests/ConvertCorpus.h"
#include "docconv/tests/DocrenderFixture.h"
#include "docconv/tests/OutsideReads.h"
#include "docconv/tests/TestPictures.h"

namespace fs = std::filesystem;

namespace {

bool JailStarts()
{
    return std::system("bwrap --unshare-user-try --unshare-net --ro-bind / / true >/dev/null 2>&1") == 0;
}

void WriteProgram(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    doccorpus::WriteFile(path, text);
    chmod(path.c_str(), 0755);
}

// The folders a jail's arguments bring in from outside, by their source.
std::vector<std::string> BoundSources(const std::vector<std::string>& args)
{
    std::vector<std::string> sources;
    for (std::size_t i = 0; i + 1 < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--ro-bind" || args[i] == "--ro-bind-try" || args[i] == "--bind" || args[i] == "--bind-try")
            sources.push_back(args[i + 1]);
    }
    return sources;
}

std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// A fake machine's folders in the test's temporary folder, with a home of its own.
class OfficeJailArgs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/officejail-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = fs::canonical(pattern).string();
        m_home = m_root + "/home";
        const char* home = std::getenv("HOME");
        m_savedHome = home ? home : "";
        setenv("HOME", m_home.c_str(), 1);
        fs::create_directories(m_root + "/profile");
        fs::create_directories(m_root + "/stage");
    }
    void TearDown() override
    {
        setenv("HOME", m_savedHome.c_str(), 1);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    std::vector<std::string> Arguments(const std::string& program, const std::vector<std::string>& args = {})
    {
        return qv::doc::JailArguments(program, args, m_root + "/profile", m_root + "/stage");
    }

    std::string m_root;
    std::string m_home;
    std::string m_savedHome;
};

// What a program typed into a pseudo-terminal's input and what it wrote to its output,
// run with it as its controlling terminal and standard streams, as a client started from
// a terminal has it.
struct Terminal {
    std::string typed;
    std::string written;
};

Terminal RunInTerminal(const std::vector<std::string>& command)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return {"", "<no pseudo-terminal>"};
    const std::string name = ptsname(master);
    const int slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The first terminal a session leader opens becomes its controlling terminal.
        setsid();
        const int tty = open(name.c_str(), O_RDWR);
        if (tty < 0)
            _exit(126);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Everything typed is queued by now: the program has ended, and a character typed is
    // queued before the call returns. What it wrote reaches the other side a little later:
    // it ends with "ran" (the bound only turns a hang into a failure).
    Terminal terminal;
    char buffer[512];
    fcntl(slave, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(slave, buffer, sizeof buffer)) > 0;)
        terminal.typed.append(buffer, static_cast<std::size_t>(n));
    pollfd out{master, POLLIN, 0};
    while (terminal.written.find("ran") == std::string::npos && poll(&out, 1, 20000) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        terminal.written.append(buffer, static_cast<std::size_t>(n));
    }
    close(slave);
    close(master);
    return terminal;
}

}  // namespace

// What a program outside the system's folders brings into the jail: a wrapper in a home
// comes alone, a suite comes with its own install folder when that folder holds nothing
// but the suite and is not a home; the home itself never comes in.
TEST_F(OfficeJailArgs, AProgramInAHomeBringsOnlyItselfOrItsSuitesFolder)
{
    const struct {
        const char* name;
        std::vector<const char*> files;  // under the fake root; "a -> b" is a link
        const char* program;
        std::vector<const char*> bound;  // what of the fake root the jail holds, besides profile and stage
        const char* runs;
    } rows[] = {
        {"a wrapper in a home",
         {"home/.profile", "home/Documents/secret.png", "home/bin/soffice"},
         "home/bin/soffice",
         {"home/bin/soffice"},
         "home/bin/soffice"},
        {"a suite unpacked in a home's folder",
         {"home/Documents/secret.png", "home/apps/lo/program/soffice", "home/apps/lo/program/soffice.bin",
          "home/apps/lo/share/registry/main.xcd", "home/apps/lo/presets/basic", "home/apps/lo/LICENSE"},
         "home/apps/lo/program/soffice",
         {"home/apps/lo"},
         "home/apps/lo/program/soffice"},
        {"a link in a home to a suite",
         {"home/Documents/secret.png", "home/apps/lo/program/soffice", "home/apps/lo/program/soffice.bin",
          "home/apps/lo/share/registry/main.xcd", "home/bin/soffice -> ../apps/lo/program/soffice"},
         "home/bin/soffice",
         {"home/apps/lo"},
         "home/apps/lo/program/soffice"},
        {"a suite's folder holding more than the suite",
         {"home/apps/lo/program/soffice", "home/apps/lo/program/soffice.bin", "home/apps/lo/share/registry/main.xcd",
          "home/apps/lo/secret.png"},
         "home/apps/lo/program/soffice",
         {"home/apps/lo/program/soffice"},
         "home/apps/lo/program/soffice"},
        {"a suite unpacked into the home itself",
         {"home/program/soffice", "home/program/soffice.bin"},
         "home/program/soffice",
         {"home/program/soffice"},
         "home/program/soffice"},
        {"a program folder without the suite's program",
         {"home/Documents/secret.png", "home/apps/lo/program/soffice"},
         "home/apps/lo/program/soffice",
         {"home/apps/lo/program/soffice"},
         "home/apps/lo/program/soffice"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_home);
        for (const std::string file : row.files) {
            const std::size_t arrow = file.find(" -> ");
            const std::string path = m_root + "/" + file.substr(0, arrow);
            fs::create_directories(fs::path(path).parent_path());
            if (arrow != std::string::npos)
                fs::create_symlink(file.substr(arrow + 4), path);
            else
                WriteProgram(path, "#!/bin/sh\nexec /usr/bin/soffice \"$@\"\n");
        }
        const std::vector<std::string> args = Arguments(m_root + "/" + row.program, {"--headless"});
        if (row.files.size() == 3)
            std::printf("%s (home %s):\n  bwrap %s\n", row.name, m_home.c_str(), Joined(args).c_str());
        std::vector<std::string> outside;
        for (const std::string& source : BoundSources(args)) {
            if (source.starts_with(m_root + "/") && source != m_root + "/profile" && source != m_root + "/stage")
                outside.push_back(source.substr(m_root.size() + 1));
            EXPECT_FALSE(m_home.starts_with(source)) << "the home or a folder above it is in the jail: " << source;
        }
        EXPECT_EQ(outside, std::vector<std::string>(row.bound.begin(), row.bound.end()));
        const auto run = std::find(args.begin(), args.end(), "--");
        ASSERT_TRUE(run != args.end() && run + 2 < args.end() + 1);
        EXPECT_EQ(*(run + 1), m_root + "/" + row.runs);
        EXPECT_EQ(*(run + 2), "--headless");
    }
    // The suite installed here is recognised as one (its folder lies in /usr, bound anyway).
    const fs::path installed = "/usr/lib/libreoffice/program/soffice";
    if (fs::exists(installed.parent_path() / "soffice.bin")) {
        EXPECT_EQ(qv::doc::SuiteInstallFolder(installed.string()), installed.parent_path().parent_path().string());
    }
    const std::vector<std::string> system = Arguments("true");
    EXPECT_EQ(system.back(), fs::canonical(qv::doc::FindProgram("true")).string()) << "runs from its real path";
    EXPECT_EQ(BoundSources(system), BoundSources(Arguments("/usr/bin/true"))) << "nothing of its own comes in";
}

// A program in the jail cannot push characters into the terminal the client runs in: it
// has no controlling terminal there. The same program outside the jail can, on this kernel.
TEST_F(OfficeJailArgs, AJailedProgramCannotTypeIntoTheClientsTerminal)
{
    if (!JailStarts())
        GTEST_SKIP() << "bubblewrap cannot start here";
    const std::string perl = "/usr/bin/perl";
    if (access(perl.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no perl to type with";
    const std::vector<std::string> typist = {
        "-e",
        "if (open(my $t, '+<', '/dev/tty')) { ioctl($t, 0x5412, $_) for split //, \"typed-by-the-jailed-program\\n\" }"
        " ioctl(STDIN, 0x5412, $_) for split //, \"typed-through-its-input\\n\"; print \"ran\\n\";"};
    std::vector<std::string> outside = typist;
    outside.insert(outside.begin(), perl);
    const Terminal typedOutside = RunInTerminal(outside);
    if (typedOutside.typed.find("typed-") == std::string::npos)
        GTEST_SKIP() << "this kernel lets no program type into a terminal (TIOCSTI)";
    std::vector<std::string> jailed = Arguments(perl, typist);
    jailed.insert(jailed.begin(), qv::doc::FindProgram("bwrap"));
    const Terminal inside = RunInTerminal(jailed);
    std::printf("typed outside the jail: \"%s\"; from inside: \"%s\"\n", typedOutside.typed.c_str(),
                inside.typed.c_str());
    EXPECT_NE(inside.written.find("ran"), std::string::npos) << "the jailed program ran: " << inside.written;
    EXPECT_EQ(inside.typed.find("typed-"), std::string::npos) << inside.typed;
}

namespace {

constexpr const char* kPlantedSetting =
    "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
    "oor:op=\"fuse\"><value>0</value></prop></item><!-- planted-setting -->";

// The engine with the office program given as a user's wrapper in a home folder, beside
// the user's documents; with bubblewrap as the jail.
class OfficeJailEngine : public DocrenderFixture {
protected:
    void SetUp() override
    {
        DocrenderFixture::SetUp();
        if (!JailStarts())
            GTEST_SKIP() << "bubblewrap cannot start here";
        m_home = m_root + "/home";
        fs::create_directories(m_home + "/Documents");
        doccorpus::WriteFile(m_home + "/Documents/secret.txt", "secret-of-the-user\n");
        doccorpus::WriteFile(m_home + "/.profile", "export SECRET=1\n");
    }
    // A wrapper that reports what it sees in place of a PDF, and then changes its profile;
    // the PDF reader's stand-in keeps each report, separated by a line of "=".
    void UseReportingWrapper()
    {
        WriteProgram(m_home + "/bin/soffice",
                     "#!/bin/sh\n"
                     "for a; do\n"
                     "  case $a in\n"
                     "  --terminate_after_init) exit 0 ;;\n"
                     "  -env:UserInstallation=file://*) profile=${a#-env:UserInstallation=file://} ;;\n"
                     "  esac\n"
                     "done\n"
                     "out=.\n"
                     "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                     "read -r stat < /proc/$$/stat\n"
                     "{\n"
                     "  echo \"home: $(ls -A '" +
                         m_home + "' 2>&1)\"\n  echo \"bin: $(ls -A '" + m_home +
                         "/bin' 2>&1)\"\n  echo \"secret: $(cat '" + m_home +
                         "/Documents/secret.txt' 2>&1)\"\n"
                         "  echo \"pid: $$\"\n"
                         "  echo \"stat: $stat\"\n"
                         "  echo \"input: $(cat)\"\n"
                         "  echo \"profile: $(ls -A \"$profile/user\")\"\n"
                         "  echo \"settings: $(grep -c planted-setting \"$profile/user/registrymodifications.xcu\")\"\n"
                         "  echo environment:\n"
                         "  env\n"
                         "} > \"$out/document.pdf\" 2>&1\n"
                         "touch \"$profile/user/planted-by-a-job\"\n"
                         "echo '" +
                         kPlantedSetting + "' >> \"$profile/user/registrymodifications.xcu\"\n");
        const std::string reader = m_work + "/pdfinfo";
        WriteProgram(reader, "#!/bin/sh\ncat \"$1\" >> '" + m_work + "/reports'\necho '=====' >> '" + m_work +
                                 "/reports'\nexit 1\n");
        DocrenderTools tools;
        tools.office = m_home + "/bin/soffice";
        tools.pdfInfo = reader;
        m_agent.Engine()->SetTools(tools);
    }
    // The wrapper's reports of conversions of a text document.
    std::vector<std::string> Reports(int conversions)
    {
        UseReportingWrapper();
        const std::string source = Put("notes.txt", "notes\n");
        for (int i = 0; i < conversions; ++i)
            m_agent.ConvertDoc(source.c_str(), (m_work + "/notes.jpg").c_str());
        std::vector<std::string> reports;
        std::istringstream in(doccorpus::ReadFile(m_work + "/reports"));
        std::string report;
        for (std::string line; std::getline(in, line);) {
            if (line == "=====") {
                reports.push_back(report);
                report.clear();
            } else {
                report += line + "\n";
            }
        }
        return reports;
    }
    static std::string Line(const std::string& report, const std::string& name)
    {
        const std::size_t at = report.find(name + ": ");
        if (at == std::string::npos)
            return "<none>";
        const std::size_t from = at + name.size() + 2;
        return report.substr(from, report.find('\n', from) - from);
    }

    std::string m_home;
};

}  // namespace

TEST_F(OfficeJailEngine, NothingOfTheHomeOfAWrapperIsInTheJail)
{
    const std::vector<std::string> reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    std::printf("%s", reports[0].c_str());
    EXPECT_EQ(Line(reports[0], "home"), "bin");
    EXPECT_EQ(Line(reports[0], "bin"), "soffice");
    EXPECT_EQ(reports[0].find("secret-of-the-user"), std::string::npos);
}

// Only our short list arrives: a variable of the client's (planted, and the folders the
// fixture names) does not; HOME is the job's profile.
TEST_F(OfficeJailEngine, TheEnvironmentInsideIsOurShortList)
{
    setenv("QV_PLANTED_VARIABLE", "planted-value", 1);
    const std::vector<std::string> reports = Reports(1);
    unsetenv("QV_PLANTED_VARIABLE");
    ASSERT_EQ(reports.size(), 1u);
    const std::string& report = reports[0];
    const std::set<std::string> allowed = {"PATH", "HOME", "TMPDIR", "SAL_USE_VCLPLUGIN", "LANG", "LANGUAGE", "LC_ALL",
                                           "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                                           "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                           "LC_MEASUREMENT", "LC_IDENTIFICATION", "TZ",
                                           // The shell's own.
                                           "PWD", "OLDPWD", "SHLVL", "_"};
    std::istringstream in(report.substr(report.find("environment:\n") + 13));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const std::string name = line.substr(0, line.find('='));
        names.push_back(name);
        EXPECT_TRUE(allowed.count(name)) << "arrived in the jail: " << line;
    }
    std::printf("inside: %s\n", Joined(names).c_str());
    EXPECT_EQ(report.find("planted-value"), std::string::npos);
    EXPECT_NE(report.find("\nHOME=" + m_agent.Engine()->ProfileDir() + "profile\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nPATH=/usr/bin:/bin\n"), std::string::npos) << report;
}

// The program inside is in a session the jail started: its leader is one of the jail's
// processes (the client's session lies outside the jail's process namespace, where it
// reads as 0). And it reads nothing the client's input holds.
TEST_F(OfficeJailEngine, TheJailedProgramHasASessionAndAnInputOfItsOwn)
{
    // The client's input holds a line, as a terminal would hold what the user types.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(write(input[1], "typed-by-the-user\n", 18), 18);
    close(input[1]);
    const int savedInput = dup(0);
    dup2(input[0], 0);
    close(input[0]);
    const std::vector<std::string> reports = Reports(1);
    dup2(savedInput, 0);
    close(savedInput);
    ASSERT_EQ(reports.size(), 1u);
    const std::string stat = Line(reports[0], "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state, parent, group, session;
    fields >> state >> parent >> group >> session;
    std::printf("pid %s, session %s\n", Line(reports[0], "pid").c_str(), session.c_str());
    EXPECT_NE(session, "0") << stat;
    EXPECT_FALSE(session.empty()) << stat;
    EXPECT_EQ(Line(reports[0], "input"), "");
}

// A job that leaves a file and a setting of its own in its profile: the next job's profile
// has neither.
TEST_F(OfficeJailEngine, AProfileChangeOfOneJobDoesNotReachTheNext)
{
    const std::vector<std::string> reports = Reports(2);
    ASSERT_EQ(reports.size(), 2u);
    for (const std::string& report : reports) {
        std::printf("profile: %s; planted settings: %s\n", Line(report, "profile").c_str(),
                    Line(report, "settings").c_str());
        EXPECT_EQ(Line(report, "profile").find("planted-by-a-job"), std::string::npos) << report;
        EXPECT_EQ(Line(report, "settings"), "0") << report;
    }
}

// The real office program started through a wrapper in a home, with the cleaner bypassed:
// a drawing under a document's name that links a picture in that home converts, and the
// picture is not opened.
TEST_F(OfficeJailEngine, TheOfficeProgramThroughAHomeWrapperOpensNothingOfTheHome)
{
    ASSERT_TRUE(doccorpus::WritePicture(m_home + "/Documents/secret.png", doccorpus::PictureKind::kPng, 200, 60));
    WriteProgram(m_home + "/bin/soffice", "#!/bin/sh\nexec /usr/bin/soffice \"$@\"\n");
    DocrenderTools tools;
    tools.office = m_home + "/bin/soffice";
    tools.rewriteInput = false;
    m_agent.Engine()->SetTools(tools);
    const std::string source =
        Put("drawing.doc",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"400\" height=\"200\"><text x=\"10\" "
            "y=\"20\">Drawing</text><image x=\"0\" y=\"40\" width=\"200\" height=\"60\" "
            "xlink:href=\"file://" +
                m_home + "/Documents/secret.png\"/></svg>\n");
    doccorpus::OpenWatch watch(m_home + "/Documents", "secret.png");
    ASSERT_TRUE(watch.Watching());
    const int r = m_agent.ConvertDoc(source.c_str(), (m_work + "/drawing.jpg").c_str());
    std::printf("converted: %d; opens of the home's picture: %d\n", r, watch.Opens());
    EXPECT_EQ(r, DOCRENDER_OK);
    EXPECT_EQ(watch.Opens(), 0) << "the home's picture was opened";
}

namespace {

std::string Md5(const std::string& path)
{
    const std::string data = doccorpus::ReadFile(path);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", out[i]);
        hex += two;
    }
    return hex;
}

// An office program a document has subverted: a script named like the office program,
// first on PATH, run in the engine's own jail. It leaves in its folders what a row says;
// the user's files lie outside the jail, beside it.
class SubvertedOffice : public OfficeJailEngine {
protected:
    void SetUp() override
    {
        OfficeJailEngine::SetUp();
        if (IsSkipped())
            return;
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", (m_home + "/bin:" + m_savedPath).c_str(), 1);
        m_privatePdf = m_home + "/Documents/private.pdf";
        m_notes = m_home + "/Documents/notes.txt";
        PutUsersFiles();
    }
    // The user's files as they were, whatever a conversion did to them.
    void PutUsersFiles()
    {
        for (const std::string& name : Listing(m_home + "/Documents"))
            fs::remove(m_home + "/Documents/" + name);
        doccorpus::WriteFile(m_home + "/Documents/secret.txt", "secret-of-the-user\n");
        doccorpus::WriteFile(m_privatePdf, doccorpus::PdfOfContents({"1 0 0 rg 0 0 300 200 re f"}));
        doccorpus::WriteFile(m_notes, "the user's own notes\n");
    }
    void TearDown() override
    {
        if (!m_savedPath.empty())
            setenv("PATH", m_savedPath.c_str(), 1);
        OfficeJailEngine::TearDown();
    }
    // The stand-in: setUp runs in the profile's set-up (no document), job in each job's
    // run, with $profile and $out (the staging folder) set; pdf writes a valid PDF of one
    // blue bar to standard output.
    void UseStandIn(const std::string& setUp, const std::string& job)
    {
        WriteProgram(m_home + "/bin/soffice",
                     "#!/bin/sh\n"
                     "pdf() {\n"
                     "  cat <<'END-OF-PDF'\n" +
                         doccorpus::PdfOfPages(1) +
                         "\nEND-OF-PDF\n"
                         "}\n"
                         "out=.\n"
                         "for a; do\n"
                         "  case $a in\n"
                         "  -env:UserInstallation=file://*) profile=${a#-env:UserInstallation=file://} ;;\n"
                         "  --terminate_after_init) setup=1 ;;\n"
                         "  esac\n"
                         "done\n"
                         "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                         "if [ -n \"$setup\" ]; then\n"
                         "  mkdir -p \"$profile/user\"\n" +
                         setUp +
                         "\n  exit 0\n"
                         "fi\n" +
                         job + "\n");
        m_agent.Engine()->SetTools(DocrenderTools{});
    }
    std::vector<std::string> Listing(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_savedPath;
    std::string m_privatePdf;
    std::string m_notes;
};

}  // namespace

// Nothing the office program leaves in its staging folder or its profile is followed
// outside the jail: a PDF that is a link to the user's PDF gives no page, a page picture
// left as a link to a user's file is neither written through nor placed, a profile whose
// settings file or settings folder is a link to the user's leaves the user's files as they
// were. Every page placed is a regular file, none shows the user's red page.
TEST_F(SubvertedOffice, NothingLeftInTheJailsFoldersIsFollowedOutsideIt)
{
    const std::string pdf = "pdf > \"$out/document.pdf\"";
    const struct {
        const char* name;
        std::string setUp;
        std::string job;
        int result;
    } rows[] = {
        {"the PDF a link to the user's PDF", "", "ln -s '" + m_privatePdf + "' \"$out/document.pdf\"",
         DOCRENDER_ERR_SOURCE},
        {"a valid PDF, its first page a link to the user's file", "",
         pdf + "\nln -s '" + m_notes + "' \"$out/page-1.jpg\"", DOCRENDER_OK},
        {"the profile's settings a link to the user's file",
         "rm -f \"$profile/user/registrymodifications.xcu\"\nln -s '" + m_notes +
             "' \"$profile/user/registrymodifications.xcu\"",
         pdf, DOCRENDER_OK},
        {"the profile's settings folder a link to the user's folder",
         "rm -rf \"$profile/user\"\nln -s '" + m_home + "/Documents' \"$profile/user\"", pdf, DOCRENDER_OK},
        {"the PDF a pipe no one writes", "", "mkfifo \"$out/document.pdf\"", DOCRENDER_ERR_SOURCE},
    };
    const std::string pdfSum = Md5(m_privatePdf);
    const std::string notesSum = Md5(m_notes);
    const std::vector<std::string> documents = Listing(m_home + "/Documents");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PutUsersFiles();
        UseStandIn(row.setUp, row.job);
        const std::string target = m_work + "/shared.jpg";
        const int r = m_agent.ConvertDoc(Put("shared.doc", "{\\rtf1 shared}").c_str(), target.c_str());
        std::printf("%s: ConvertDoc %d, pages %d\n", row.name, r, m_agent.Engine()->LastPageCount());
        EXPECT_EQ(r, row.result);
        for (int page = 1; fs::exists(fs::symlink_status(CDocrenderEngine::PagePath(target, page))); ++page) {
            const std::string path = CDocrenderEngine::PagePath(target, page);
            const bool link = fs::is_symlink(path);
            doccorpus::JpegInfo info;
            const bool jpeg = !link && doccorpus::ReadJpeg(path, &info);
            std::printf("  page %d: %s, %d red pixels\n", page,
                        link   ? "a link"
                        : jpeg ? "a JPEG"
                               : "no JPEG",
                        info.red);
            EXPECT_FALSE(link) << path;
            EXPECT_TRUE(jpeg) << path;
            EXPECT_EQ(info.red, 0) << "the user's page is a page of the document";
            fs::remove(path);
        }
        std::printf("  user's PDF md5 %s, notes md5 %s (before %s, %s)\n", Md5(m_privatePdf).c_str(),
                    Md5(m_notes).c_str(), pdfSum.c_str(), notesSum.c_str());
        EXPECT_EQ(Md5(m_privatePdf), pdfSum);
        EXPECT_EQ(Md5(m_notes), notesSum) << doccorpus::ReadFile(m_notes).substr(0, 40);
        EXPECT_FALSE(fs::is_symlink(m_notes));
        EXPECT_EQ(Listing(m_home + "/Documents"), documents) << "a file came into the user's folder";
        for (const std::string& name : Files())
            EXPECT_FALSE(name.starts_with(".docrender")) << "left behind: " << name;
    }
}
