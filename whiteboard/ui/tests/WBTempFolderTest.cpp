// The temporary page folder: one per user and process, private; emptying removes what is
// inside and keeps the folder, refuses short paths and never follows a symbolic link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Paths.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/ui/WBTempFolder.h"

namespace fs = std::filesystem;

TEST(WBTempFolder, IsPrivateAndOwnedByThisProcess)
{
    const std::string dir = CWBTempFolder::ProcessFolder();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir, qv::GetRuntimeDir() + "temp-" + std::to_string(getpid()) + "/");
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(CWBTempFolder::ProcessFolder(), dir);  // the same folder each time
}

TEST(WBTempFolder, EmptyingRemovesFilesAndFoldersAndKeepsTheFolder)
{
    qv::test::TempDir root;
    const std::string dir = root / "temp";
    fs::create_directories(dir + "/sub/deeper");
    qv::test::WriteFile(dir + "/page1.jpg", "x");
    qv::test::WriteFile(dir + "/sub/page2.jpg", "y");
    qv::test::WriteFile(dir + "/sub/deeper/page3.jpg", "z");
    fs::permissions(dir + "/sub/page2.jpg", fs::perms::owner_read);
    fs::permissions(dir + "/sub/deeper", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(CWBTempFolder::Empty(dir));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(WBTempFolder, ShortPathsAreRefused)
{
    for (const char* path : {"", "/", "//", "/tm", "tmp", "a/b"}) {
        EXPECT_FALSE(CWBTempFolder::Empty(path)) << path;
    }
}

TEST(WBTempFolder, SymbolicLinksAreNeverFollowed)
{
    qv::test::TempDir root;
    const std::string outside = root / "outside";
    fs::create_directories(outside + "/inner");
    qv::test::WriteFile(outside + "/keep.txt", "keep");
    qv::test::WriteFile(outside + "/inner/keep2.txt", "keep");
    const std::string dir = root / "temp";
    fs::create_directories(dir);
    fs::create_directory_symlink(outside, dir + "/link-to-folder");
    fs::create_symlink(outside + "/keep.txt", dir + "/link-to-file");
    qv::test::WriteFile(dir + "/page.jpg", "x");

    EXPECT_TRUE(CWBTempFolder::Empty(dir));
    EXPECT_TRUE(fs::is_empty(dir));  // the links themselves are gone
    EXPECT_EQ(qv::test::ReadFile(outside + "/keep.txt"), "keep");
    EXPECT_EQ(qv::test::ReadFile(outside + "/inner/keep2.txt"), "keep");

    // A temporary folder that is itself a link is refused, and its target untouched.
    const std::string linkDir = root / "temp-link";
    fs::create_directory_symlink(outside, linkDir);
    EXPECT_FALSE(CWBTempFolder::Empty(linkDir));
    EXPECT_FALSE(CWBTempFolder::Empty(linkDir + "/"));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_TRUE(fs::exists(outside + "/inner/keep2.txt"));
}
