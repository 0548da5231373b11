// The data folder of an installed program, seen from a copy of this test program with the
// "installed" mark beside it: the folder it uses, and the folders it refuses to use.

#include "platform/DataDir.h"

#include <gtest/gtest.h>
#include <link.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using qv::test::TempDir;

// What the copy runs: it reports the folder, or ends as an installed client does.
TEST(DataDirProbe, ReportsTheDataFolder)
{
    if (std::getenv("QV_DATA_DIR_PROBE") == nullptr)
        GTEST_SKIP() << "run by the data folder tests in a copy of this program";
    dup2(STDOUT_FILENO, STDERR_FILENO);
    // A module that has not asked for the data folder writes a file into it by its path.
    if (const char* unasked = std::getenv("QV_DATA_DIR_UNASKED")) {
        const std::string path = qv::UserDataHome() + "/quvelan/" + unasked + "Com.ini";
        std::printf("settings written: %d\n", qv::IniFile::WriteString("Find", "INI", "Quvelan.ini", path));
        return;
    }
    const std::string dir = qv::GetDataDir();
    std::printf("data folder: %s\n", dir.c_str());
    // What a user who may write a folder above could do after the check: the data folder
    // (or its temp/) becomes a link to a folder of theirs; the settings are written after.
    const char* swap = std::getenv("QV_DATA_DIR_SWAP");
    const char* other = std::getenv("QV_DATA_DIR_OTHER");
    if (swap == nullptr || other == nullptr)
        return;
    const std::string swapped = dir + swap;  // "" or "temp/"
    const std::string folder = swapped.substr(0, swapped.size() - 1);
    ASSERT_TRUE(qv::MakeDataDirs(dir + "temp", 0700));
    ASSERT_EQ(rename(folder.c_str(), (folder + ".moved").c_str()), 0);
    ASSERT_EQ(symlink(other, folder.c_str()), 0);
    std::printf("settings written: %d\n", qv::IniFile::WriteString("Find", "INI", "Quvelan.ini", swapped + "Com.ini"));
    std::printf("log folder made: %d\n", qv::MakeDataDirs(swapped + "log", 0700));
}

struct Outcome {
    int status = -1;
    std::string output;
};

bool RunTool(const std::string& program, const std::vector<std::string>& args)
{
    qv::SpawnOptions options;
    options.quiet = true;
    const int pid = qv::SpawnProcess(program, args, options);
    return pid > 0 && qv::WaitProcess(pid, 0xFFFFFFFF).value_or(-1) == 0;
}

// Users and groups of this machine made for the tests (root only) and kept, as the install
// check's user is: group (made when missing) and user (made when missing, primary group
// primary, else a group of its own name).
gid_t TestGroup(const std::string& name)
{
    if (getgrnam(name.c_str()) == nullptr)
        RunTool("/usr/sbin/groupadd", {"--system", name});
    const group* found = getgrnam(name.c_str());
    return found == nullptr ? static_cast<gid_t>(-1) : found->gr_gid;
}

uid_t TestUser(const std::string& name, const std::string& primary = {})
{
    if (getpwnam(name.c_str()) == nullptr) {
        std::vector<std::string> args{"--system", "--no-create-home", "--shell", "/usr/sbin/nologin"};
        if (primary.empty()) {
            args.push_back("--user-group");
        } else {
            args.push_back("--gid");
            args.push_back(primary);
        }
        args.push_back(name);
        RunTool("/usr/sbin/useradd", args);
    }
    const passwd* found = getpwnam(name.c_str());
    return found == nullptr ? static_cast<uid_t>(-1) : found->pw_uid;
}

// A group several users are in: the suite's shared-group cases give folders to it.
gid_t SharedTestGroup()
{
    TestUser("qvdd-shared");
    TestUser("qvdd-mate");
    RunTool("/usr/sbin/usermod", {"--append", "--groups", "qvdd-shared", "qvdd-mate"});
    return TestGroup("qvdd-shared");
}

// Where this process loaded one of its libraries from; empty when it did not.
std::string LoadedFrom(const std::string& name)
{
    struct Search {
        const std::string& name;
        std::string path;
    } search{name, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (fs::path(path).filename() != s->name)
                return 0;
            s->path = path;
            return 1;
        },
        &search);
    return search.path;
}

class InstalledDataDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_install / "bin/";
        qv::test::MakeDir(m_program);
        fs::copy_file(qv::GetExePath(), m_program + "platform_tests");
        // The copy runs as other users too, who may not enter the build tree (a clone below a
        // folder only root may enter): the project's libraries go beside it, where it looks first.
        for (const char* library : {"libpaths_probe.so", "libqvdatadir.so"}) {
            const std::string from = LoadedFrom(library);
            ASSERT_FALSE(from.empty()) << library;
            fs::copy_file(from, m_program + library);
        }
        qv::test::WriteFile(m_program + "installed", "");
        qv::test::WriteFile(m_program + "Quvelan.ini", "[appinfo]\nVersion=2.0.0.0\n");
        chmod(m_install.Path().c_str(), 0755);
    }

    // Runs the copy with HOME and XDG_DATA_HOME as given (null: unset), as user when one is
    // named (root only).
    Outcome Run(const char* home, const char* xdgDataHome, const std::string& user = {})
    {
        // The copy runs its one probe whole, not the shard of it that ctest gave this process.
        qv::test::ScopedEnv env({{"QV_DATA_DIR_PROBE", "1"},
                                 {"HOME", home},
                                 {"XDG_DATA_HOME", xdgDataHome},
                                 {"GTEST_SHARD_INDEX", nullptr},
                                 {"GTEST_TOTAL_SHARDS", nullptr},
                                 {"GTEST_SHARD_STATUS_FILE", nullptr}});
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        qv::SpawnOptions options;
        options.stdoutFd = fds[1];
        std::string program = m_program + "platform_tests";
        std::vector<std::string> args{"--gtest_filter=DataDirProbe.*", "--gtest_brief=1"};
        if (!user.empty()) {
            const passwd* entry = getpwnam(user.c_str());
            EXPECT_NE(entry, nullptr) << user;
            if (entry == nullptr)
                return {};
            args.insert(args.begin(), {"--reuid=" + std::to_string(entry->pw_uid),
                                       "--regid=" + std::to_string(entry->pw_gid), "--clear-groups", "--", program});
            program = "/usr/bin/setpriv";
        }
        const int pid = qv::SpawnProcess(program, args, options);
        close(fds[1]);
        Outcome outcome;
        char buffer[4096];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
        EXPECT_GT(pid, 0);
        outcome.status = qv::WaitProcess(pid, 0xFFFFFFFF).value_or(-1);
        return outcome;
    }

    TempDir m_install;
    std::string m_program;
};

TEST_F(InstalledDataDir, AFolderOfTheUsersOwnGetsTheSettings)
{
    TempDir data;
    const Outcome outcome = Run(data.Path().c_str(), (data / "share").c_str());
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("data folder: " + data / "share/quvelan/"), std::string::npos) << outcome.output;
    EXPECT_EQ(qv::test::ReadFile(data / "share/quvelan/Quvelan.ini"), "[appinfo]\nVersion=2.0.0.0\n");
    struct stat st {};
    ASSERT_EQ(stat((data / "share/quvelan").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Another local user can make the folder first (the fallback below /tmp was one anyone
// could); its ini files, logs and the upgrade program run from temp/ are then theirs.
TEST_F(InstalledDataDir, AFolderOthersOwnOrMayWriteIsNotUsed)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool otherOwner;  // needs root to arrange (as sharedGroup)
        bool link;        // quvelan/ links to a folder of the user's own
        const char* why;
        bool sharedGroup = false;  // the folder's group is one with several users
    };
    const Case cases[] = {
        {"writable by all", 0777, false, false, "may be written by other users"},
        {"writable by a group with other users", 0770, true, false, "may be written by other users", true},
        {"owned by another user", 0700, true, false, "belongs to user 65534"},
        {"a link", 0700, false, true, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) {
            std::printf("left out (needs root): %s\n", c.name);
            continue;
        }
        TempDir home;
        const std::string dir = home / "share/quvelan";
        if (c.link) {
            qv::test::MakeDir(home / "elsewhere");
            qv::test::MakeDir(home / "share");
            fs::create_directory_symlink(home / "elsewhere", dir);
        } else {
            ASSERT_TRUE(qv::MakeDirs(dir + "/"));
            chmod(dir.c_str(), c.mode);
            if (c.sharedGroup) {
                ASSERT_EQ(chown(dir.c_str(), static_cast<uid_t>(-1), SharedTestGroup()), 0);
            } else if (c.otherOwner) {
                ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
            }
        }
        const Outcome outcome = Run(home.Path().c_str(), (home / "share").c_str());
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(std::string("no data folder of your own: ") + dir + "/ " + c.why),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.output.find("data folder: /"), std::string::npos) << outcome.output;
        EXPECT_TRUE(fs::is_empty(c.link ? home / "elsewhere" : dir));
    }
}

// A folder above the data folder that another user owns or may write (or reached through a
// link to one): that user could swap the data folder for a link of theirs after the check.
// The client names the folder and why, ends, and writes nothing there.
TEST_F(InstalledDataDir, AFolderAboveThatAnotherUserOwnsOrMayWriteIsNotUsed)
{
    struct Case {
        const char* name;
        bool otherOwner;  // needs root to arrange
        // Arranges home; sets xdg (empty: unset) and the folder named in the refusal.
        std::function<void(const TempDir& home, const TempDir& other, std::string& xdg, std::string& named)> arrange;
        const char* why;  // null: the folder is used
    };
    const auto ownedByOther = [](const TempDir& other) {
        chmod(other.Path().c_str(), 0755);
        return chown(other.Path().c_str(), 65534, 65534) == 0;
    };
    const Case cases[] = {
        {"a folder above owned by another user", true,
         [&](const TempDir& home, const TempDir&, std::string& xdg, std::string& named) {
             named = home / "share/";
             qv::test::MakeDir(named);
             chmod(named.c_str(), 0755);
             ASSERT_EQ(chown(named.c_str(), 65534, 65534), 0);
             xdg = home / "share";
         },
         "belongs to user 65534"},
        {"a folder above writable by a group with other users", true,
         [](const TempDir& home, const TempDir&, std::string& xdg, std::string& named) {
             named = home / "share/";
             qv::test::MakeDir(named);
             chmod(named.c_str(), 0770);
             ASSERT_EQ(chown(named.c_str(), static_cast<uid_t>(-1), SharedTestGroup()), 0);
             xdg = home / "share";
         },
         "may be written by other users"},
        {"a folder above writable by all", false,
         [](const TempDir& home, const TempDir&, std::string& xdg, std::string& named) {
             named = home.Path();
             chmod(named.c_str(), 0777);
             xdg = home / "share";
         },
         "may be written by other users"},
        {"~/.local/share a link to another user's folder", true,
         [&](const TempDir& home, const TempDir& other, std::string&, std::string& named) {
             ASSERT_TRUE(ownedByOther(other));
             qv::test::MakeDir(home / ".local");
             fs::create_directory_symlink(other.Path(), home / ".local/share");
             named = other.Path();
         },
         "belongs to user 65534"},
        {"XDG_DATA_HOME another user's folder", true,
         [&](const TempDir&, const TempDir& other, std::string& xdg, std::string& named) {
             ASSERT_TRUE(ownedByOther(other));
             xdg = other.Path();
             named = other.Path();
         },
         "belongs to user 65534"},
        // Its owner may replace a link in a sticky folder: followed only when it is root's or the user's.
        {"a link of another user's in a sticky folder above", true,
         [](const TempDir& home, const TempDir&, std::string& xdg, std::string& named) {
             qv::test::MakeDir(home / "sticky");
             chmod((home / "sticky").c_str(), 01777);
             qv::test::MakeDir(home / "mine");
             fs::create_directory_symlink(home / "mine", home / "sticky/share");
             ASSERT_EQ(lchown((home / "sticky/share").c_str(), 65534, 65534), 0);
             xdg = home / "sticky/share";
             named = xdg + "/";
         },
         "is a link that belongs to user 65534"},
        // Neighbours that stay usable: a sticky folder (as /tmp) and a link to a folder of the user's own.
        {"a sticky folder above writable by all", false,
         [](const TempDir& home, const TempDir&, std::string& xdg, std::string&) {
             qv::test::MakeDir(home / "share");
             chmod((home / "share").c_str(), 01777);
             xdg = home / "share";
         },
         nullptr},
        {"~/.local/share a link to a folder of the user's own", false,
         [](const TempDir& home, const TempDir&, std::string&, std::string&) {
             qv::test::MakeDir(home / "mine");
             qv::test::MakeDir(home / ".local");
             fs::create_directory_symlink(home / "mine", home / ".local/share");
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) {
            std::printf("left out (needs root to give a folder to another user): %s\n", c.name);
            continue;
        }
        TempDir home, other;
        std::string xdg, named;
        c.arrange(home, other, xdg, named);
        const Outcome outcome = Run(home.Path().c_str(), xdg.empty() ? nullptr : xdg.c_str());
        if (c.why == nullptr) {
            EXPECT_EQ(outcome.status, 0) << outcome.output;
            EXPECT_NE(outcome.output.find("data folder: /"), std::string::npos) << outcome.output;
            continue;
        }
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(std::string("no data folder of your own: ") + named + " " + c.why),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.output.find("data folder: /"), std::string::npos) << outcome.output;
        // Nothing written: no quvelan/ made in the refused folder, nor in the other user's.
        EXPECT_FALSE(qv::test::FileExists(named + "quvelan")) << named;
        EXPECT_TRUE(fs::is_empty(other.Path()));
        chmod(home.Path().c_str(), 0700);
    }
}

// Where each user has a group of their own name (user private groups), umask 002 leaves the
// home and ~/.local writable by that group: only the user is in it, so the folder is the
// user's own. A group another user is in, or has as primary group, or any group not named
// after the user, may hand the folder to others. Run as the users themselves (root only).
TEST_F(InstalledDataDir, AHomeOnlyTheUsersPrivateGroupMayWriteIsUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make users and groups";
    SharedTestGroup();
    TestUser("qvdd-own");
    TestUser("qvdd-primary");
    TestUser("qvdd-lodger", "qvdd-primary");
    TestGroup("qvdd-team");
    struct Case {
        const char* name;
        const char* user;
        const char* group;  // of the home and ~/.local
        mode_t mode;        // of the home and ~/.local
        bool fileInPlace;   // a file where the data folder should be
        const char* why;    // null: the folder is used
    };
    const Case cases[] = {
        {"the user's private group", "qvdd-own", "qvdd-own", 0775, false, nullptr},
        {"a group with another member", "qvdd-shared", "qvdd-shared", 0775, false,
         "may be written by other users (the members of group qvdd-shared)"},
        {"a group that is another user's primary group", "qvdd-primary", "qvdd-primary", 0775, false,
         "may be written by other users (the members of group qvdd-primary)"},
        {"a group not named after the user", "qvdd-own", "qvdd-team", 0775, false,
         "may be written by other users (the members of group qvdd-team)"},
        {"writable by all", "qvdd-own", "qvdd-own", 0777, false, "may be written by other users"},
        {"a file where the folder should be", "qvdd-own", "qvdd-own", 0755, true, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        const passwd* user = getpwnam(c.user);
        const group* grp = getgrnam(c.group);
        ASSERT_NE(user, nullptr);
        ASSERT_NE(grp, nullptr);
        const uid_t uid = user->pw_uid;
        const gid_t gid = grp->gr_gid;
        qv::test::MakeDir(home / ".local/share");
        for (const std::string& folder : {home.Path(), home / ".local/", home / ".local/share/"}) {
            ASSERT_EQ(chown(folder.c_str(), uid, gid), 0);
            chmod(folder.c_str(), folder == home / ".local/share/" ? 0755 : c.mode);
        }
        const std::string data = home / ".local/share/quvelan";
        if (c.fileInPlace) {
            qv::test::WriteFile(data, "notes");
            ASSERT_EQ(chown(data.c_str(), uid, gid), 0);
        }
        const std::string homeVar = home.Path().substr(0, home.Path().size() - 1);
        const Outcome outcome = Run(homeVar.c_str(), nullptr, c.user);
        if (c.why == nullptr) {
            EXPECT_EQ(outcome.status, 0) << outcome.output;
            EXPECT_NE(outcome.output.find("data folder: " + data + "/"), std::string::npos) << outcome.output;
            EXPECT_TRUE(qv::test::FileExists(data + "/Quvelan.ini"));
            continue;
        }
        const std::string named = c.fileInPlace ? data + "/" : home.Path();
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(std::string("no data folder of your own: ") + named + " " + c.why),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(outcome.output.find("data folder: /"), std::string::npos) << outcome.output;
        if (c.fileInPlace) {
            EXPECT_EQ(qv::test::ReadFile(data), "notes");
        } else {
            EXPECT_FALSE(qv::test::FileExists(data)) << outcome.output;
        }
    }
}

// A link swapped in after the check, for the data folder or its temp/ (by whoever could):
// the settings still go to the folder that was checked, never through the link.
TEST_F(InstalledDataDir, ALinkSwappedInAfterTheCheckIsNotFollowed)
{
    for (const char* swap : {"", "temp/"}) {
        SCOPED_TRACE(*swap ? swap : "the data folder");
        TempDir home, other;
        chmod(other.Path().c_str(), 0777);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(other.Path().c_str(), 65534, 65534), 0);
        }
        qv::test::ScopedEnv env({{"QV_DATA_DIR_SWAP", swap}, {"QV_DATA_DIR_OTHER", other.Path().c_str()}});
        const Outcome outcome = Run(home.Path().c_str(), (home / "share").c_str());
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_TRUE(fs::is_empty(other.Path())) << outcome.output;
        const std::string moved = home / (*swap ? "share/quvelan/temp.moved/" : "share/quvelan.moved/");
        if (*swap == '\0') {
            // The checked folder itself, wherever it went, gets the settings.
            EXPECT_NE(outcome.output.find("settings written: 1\nlog folder made: 1"), std::string::npos)
                << outcome.output;
            EXPECT_EQ(qv::IniFile::GetString("Find", "INI", "", moved + "Com.ini"), "Quvelan.ini");
            EXPECT_TRUE(qv::IsDirectory(moved + "log"));
        } else {
            EXPECT_NE(outcome.output.find("settings written: 0\nlog folder made: 0"), std::string::npos)
                << outcome.output;
        }
    }
}

// The data folder has one owner in the process: a module that writes below it before any
// module asked for it still goes through the checked folder, and a link planted there (by
// whoever could) is not followed.
TEST_F(InstalledDataDir, AModuleThatHasNotAskedWritesThroughTheCheckedFolder)
{
    TempDir home, other;
    qv::test::MakeDir(home / "share/quvelan");
    chmod((home / "share/quvelan").c_str(), 0700);
    fs::create_directory_symlink(other.Path(), home / "share/quvelan/temp");
    qv::test::ScopedEnv env({{"QV_DATA_DIR_UNASKED", "temp/"}});
    const Outcome outcome = Run(home.Path().c_str(), (home / "share").c_str());
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("settings written: 0"), std::string::npos) << outcome.output;
    EXPECT_TRUE(fs::is_empty(other.Path())) << outcome.output;
}

// Without HOME (a service, a cron job) the home is the password database's, not a folder
// below /tmp that any user may have made.
TEST_F(InstalledDataDir, WithoutHomeTheHomeComesFromThePasswordDatabase)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    ASSERT_EQ(getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    ASSERT_NE(found, nullptr);
    const std::string expected = std::string(found->pw_dir) + "/.local/share/quvelan/";
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        SCOPED_TRACE(home ? home : "unset");
        qv::test::ScopedEnv env({{"HOME", home}, {"XDG_DATA_HOME", nullptr}});
        EXPECT_EQ(qv::UserDataHome() + "/quvelan/", expected);
    }
}

}  // namespace
