/*
 * Exercises RegistryStore, a registry-style store of typed values kept in an ini file. Values
 * written by one store object are read back by a new object on the same file. Key paths and value
 * names match without regard to case or to leading and trailing backslashes, and a read of the
 * wrong type misses. The second test covers listing subkeys, deleting values and keys, and
 * refusing a bad key name.
 */
#include "platform/RegistryStore.h"

#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qv::test::TempDir;

namespace {

TEST(RegistryStore, ValuesSurviveANewStoreAndCompareCaseBlind)
{
    TempDir dir;
    std::string path = dir / "registry.ini";
    {
        RegistryStore reg(path);
        EXPECT_TRUE(reg.SetString("Software\\Quvelan\\Printer", "Output", "/home/u/out"));
        EXPECT_TRUE(reg.SetDword("Software\\Quvelan\\Printer", "Dpi", 200));
        // A name and a value holding '=', brackets, a backslash and a newline must survive the
        // round trip through the file.
        EXPECT_TRUE(reg.SetString("Software\\Quvelan\\Printer", "Odd=Name[x]", "line1\nline2 \\ = ;"));
        // Differs from Output only in case, so it overwrites that value and keeps the first
        // spelling, as ValueNames shows.
        EXPECT_TRUE(reg.SetString("Software\\Quvelan\\Printer", "output", "/tmp/out"));  // same value
    }
    RegistryStore reg(path);
    EXPECT_EQ(reg.GetString("software\\QUVELAN\\printer", "OUTPUT"), "/tmp/out");
    EXPECT_EQ(reg.GetDword("\\Software\\Quvelan\\Printer\\", "dpi"), 200u);
    EXPECT_EQ(reg.GetString("Software\\Quvelan\\Printer", "Odd=Name[x]"), "line1\nline2 \\ = ;");
    EXPECT_EQ(reg.GetString("Software\\Quvelan\\Printer", "Dpi"), std::nullopt);  // wrong type
    EXPECT_EQ(reg.GetDword("Software\\Quvelan\\Printer", "Missing"), std::nullopt);
    // Names come back in the order they were first written, in their original case.
    EXPECT_EQ(reg.ValueNames("Software\\Quvelan\\Printer"), (std::vector<std::string>{"Output", "Dpi", "Odd=Name[x]"}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryStore, KeysAndSubKeys)
{
    TempDir dir;
    RegistryStore reg(dir / "registry.ini");
    reg.SetString("Software\\Launcher\\Programs\\Player", "Path", "/opt/q/QPlayer");
    reg.SetString("Software\\Launcher\\Programs\\Client", "Path", "/opt/q/Quvelan");
    reg.SetDword("Software\\Launcher", "Version", 1);
    EXPECT_EQ(reg.SubKeys("Software\\Launcher\\Programs"), (std::vector<std::string>{"Player", "Client"}));
    // Only the immediate child is listed, and only once, though two deeper keys lie below it.
    EXPECT_EQ(reg.SubKeys("software"), (std::vector<std::string>{"Launcher"}));
    EXPECT_TRUE(reg.DeleteValue("Software\\Launcher\\Programs\\Player", "path"));
    EXPECT_FALSE(reg.DeleteValue("Software\\Launcher\\Programs\\Player", "path"));
    // Deleting a key removes its subkeys but leaves the values of its parent key.
    EXPECT_TRUE(reg.DeleteKey("Software\\Launcher\\Programs"));
    EXPECT_TRUE(reg.SubKeys("Software\\Launcher\\Programs").empty());
    EXPECT_EQ(reg.GetDword("Software\\Launcher", "Version"), 1u);
    // A key name containing ']' is refused.
    EXPECT_FALSE(reg.SetString("Bad]Key", "a", "b"));
}

}  // namespace
