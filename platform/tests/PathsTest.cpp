/*
 * Checks the platform path helpers against the running test program: the executable's folder and
 * names, the file a loaded library belongs to, the reduction of any supplied name to one harmless
 * file name, the private per-user folders chosen from XDG variables, directory making and the
 * numbered free-name search. Tests that touch the disk work inside their own TempDir, which is
 * removed at the end of the test.
 */
#include "platform/Paths.h"

#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace qv;
using qv::test::TempDir;

// Exported by the probe library, which asks for the file holding its own function; the test
// expects that library to sit in the program's folder.
extern "C" const char* PathsProbeModulePath();
extern "C" const char* PathsProbeModuleBaseName();

namespace {

TEST(Paths, ProgramFolderAndName)
{
    std::string dir = GetExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // GetExePath is the folder, which ends in '/', joined with this base name.
    EXPECT_EQ(GetExeBaseName(), "platform_tests");
    EXPECT_EQ(GetExePath(), dir + "platform_tests");
    // A function of the program itself lies in the program.
    EXPECT_EQ(GetModulePath(reinterpret_cast<const void*>(&GetExeDir)), GetExePath());
    EXPECT_EQ(GetModuleBaseName(reinterpret_cast<const void*>(&GetExeDir)), "platform_tests");
}

TEST(Paths, ALibraryFindsItsOwnFile)
{
    EXPECT_EQ(std::string(PathsProbeModulePath()), GetExeDir() + "libpaths_probe.so");
    // The library's base name loses the lib prefix and the .so suffix: libpaths_probe.so gives
    // paths_probe.
    EXPECT_EQ(std::string(PathsProbeModuleBaseName()), "paths_probe");
}

TEST(Paths, SafeBaseNameKeepsOnlyAHarmlessName)
{
    // Each pair is input and expected result: only the last component after either kind of slash
    // is kept, control characters and a leading dot are dropped, '_' stands in when nothing usable
    // is left (empty, '..', a trailing slash), and multi-byte UTF-8 passes through unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"report.doc", "report.doc"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\a\\b.txt", "b.txt"},
        {"..", "_"},
        {".hidden", "hidden"},
        {"dir/", "_"},
        {"a\x01"
         "b\nc",
         "abc"},
        {"", "_"},
        {"\xE6\x96\x87\xE4\xBB\xB6.txt", "\xE6\x96\x87\xE4\xBB\xB6.txt"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SafeBaseName(in), out) << in;
    // A 300-character name is cut to 255 bytes.
    EXPECT_EQ(SafeBaseName(std::string(300, 'a')).size(), 255u);
}

TEST(Paths, UserFoldersAreMadePrivate)
{
    TempDir tmp;
    // Both variables name the same temporary folder, so both calls return its quvelan subfolder,
    // which the checks below find created with mode 0700.
    setenv("XDG_CONFIG_HOME", tmp.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", tmp.Path().c_str(), 1);
    EXPECT_EQ(GetUserConfigDir(), tmp.Path() + "quvelan/");
    EXPECT_EQ(GetRuntimeDir(), tmp.Path() + "quvelan/");
    struct stat st {};
    ASSERT_EQ(stat((tmp.Path() + "quvelan").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(Paths, MakeDirsAndExistence)
{
    TempDir tmp;
    std::string deep = tmp / "a/b/c";
    EXPECT_FALSE(FileExists(deep));
    EXPECT_TRUE(MakeDirs(deep));
    EXPECT_TRUE(IsDirectory(deep));
    // Making an existing directory again, even with a trailing slash, still returns true.
    EXPECT_TRUE(MakeDirs(deep + "/"));
    qv::test::WriteFile(tmp / "f", "x");
    EXPECT_TRUE(FileExists(tmp / "f"));
    EXPECT_FALSE(IsDirectory(tmp / "f"));
    // A path that runs through a regular file cannot be made.
    EXPECT_FALSE(MakeDirs(tmp / "f/sub"));
}

}  // namespace

// The bare name is tried first, then _2, _3 and so on.
TEST(Paths, FreeFileNameCountsOnPastTakenNames)
{
    TempDir tmp;
    EXPECT_EQ(FreeFileName(tmp / "Sales", ".qrf"), tmp / "Sales.qrf");
    qv::test::WriteFile(tmp / "Sales.qrf", "x");
    EXPECT_EQ(FreeFileName(tmp / "Sales", ".qrf"), tmp / "Sales_2.qrf");
    qv::test::WriteFile(tmp / "Sales_2.qrf", "x");
    EXPECT_EQ(FreeFileName(tmp / "Sales", ".qrf"), tmp / "Sales_3.qrf");
    for (int n = 3; n < 100; ++n)
        qv::test::WriteFile(tmp / ("Sales_" + std::to_string(n) + ".qrf"), "x");
    // With Sales.qrf and every name from Sales_2 to Sales_99 taken, the result is an empty string
    // rather than a higher number.
    EXPECT_EQ(FreeFileName(tmp / "Sales", ".qrf"), "");
}
