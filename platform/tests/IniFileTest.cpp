/*
 * Tests IniFile reading and writing against a sample file that is written fresh into a temporary
 * folder before each test. Reads are checked for case-blind lookup, trimming, quote stripping,
 * defaults, truncation to a buffer, name listing and integer parsing. Writes are checked for
 * changing one line while keeping every other byte, adding and deleting keys and sections, CRLF
 * files, encodings, and writers in two threads and a forked process. Reads go back to the file, so
 * a change made by another program shows up on the next call.
 */
#include "platform/IniFile.h"

#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace qv;
using qv::test::ReadFile;
using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

// Spaces around key and value, a double-quoted value with inner spaces, single quotes, a quote
// that is never closed, an empty value and a Server key in both sections each feed one read case
// below.
const char kSample[] =
    "; settings of the client\n"
    "[AppInfo]\n"
    "  Server =  10.0.0.1  \n"
    "Port=8869\n"
    "Title=\"  quoted value  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "\n"
    "[Second]\n"
    "Server=other\n";

// Each test gets its own folder and a new a.ini, so writes made by one test never reach another.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir / "a.ini";
        WriteFile(path, kSample);
    }
    TempDir dir;
    std::string path;
};

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

TEST_F(IniFileTest, ReadsCaseBlindTrimmedUnquotedValuesAndDefaults)
{
    // Half keeps its quote because it is never closed. Empty gives "" and not "def": a key that is
    // present with no value is not missing.
    const ReadCase cases[] = {
        {"AppInfo", "Server", "10.0.0.1"}, {"APPINFO", "server", "10.0.0.1"},
        {"appinfo", "PORT", "8869"},       {"AppInfo", "Title", "  quoted value  "},
        {"AppInfo", "Single", "x"},        {"AppInfo", "Half", "\"open"},
        {"AppInfo", "Empty", ""},          {"second", "server", "other"},
        {"AppInfo", "Missing", "def"},     {"NoSection", "Server", "def"},
    };
    for (const ReadCase& c : cases) {
        char buf[64];
        // Returns the number of characters copied, not counting the terminating NUL, which the
        // next check compares with the expected length.
        std::uint32_t n = IniFile::GetString(c.section, c.key, "def", buf, sizeof buf, path);
        EXPECT_STREQ(buf, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::strlen(c.expected));
        EXPECT_EQ(IniFile::GetString(c.section, c.key, "def", path), c.expected);
    }
    char buf[16];
    // A file that does not exist gives the default, and 8 is the length of "fallback".
    EXPECT_EQ(IniFile::GetString("AppInfo", "Server", "fallback", buf, sizeof buf, dir / "none.ini"), 8u);
    EXPECT_STREQ(buf, "fallback");
}

TEST_F(IniFileTest, TruncatesToTheBuffer)
{
    char buf[5];
    EXPECT_EQ(IniFile::GetString("AppInfo", "Server", "", buf, sizeof buf, path), 4u);
    EXPECT_STREQ(buf, "10.0");
    // Here the limit counts characters, so 3 keeps "10.".
    EXPECT_EQ(IniFile::GetString("AppInfo", "Server", "", path, 3), "10.");
}

TEST_F(IniFileTest, ListsSectionAndKeyNamesDoubleTerminated)
{
    char buf[64];
    // Null section and key list the section names, each ending in a NUL, with one more NUL at the
    // end. n stops before that last NUL: 8 + 7 = 15, so n + 1 = 16 bytes are compared.
    std::uint32_t n = IniFile::GetString(nullptr, nullptr, "", buf, sizeof buf, path);
    EXPECT_EQ(std::string(buf, n + 1), std::string("AppInfo\0Second\0\0", 16));
    n = IniFile::GetString("second", nullptr, "", buf, sizeof buf, path);
    EXPECT_EQ(std::string(buf, n + 1), std::string("Server\0\0", 8));
    // Too small: cut, still ending in two NULs.
    n = IniFile::GetString(nullptr, nullptr, "", buf, 6, path);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("AppI\0\0", 6));
    EXPECT_EQ(IniFile::SectionNames(path), (std::vector<std::string>{"AppInfo", "Second"}));
    auto pairs = IniFile::Section("SECOND", path);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, "Server");
    EXPECT_EQ(pairs[0].second, "other");
}

TEST_F(IniFileTest, ReadsIntegersLikeTheProfileFunction)
{
    WriteFile(path, "[n]\na=  42\nb=-7\nc=+3\nd=12abc\ne=abc\nf=0x10\ng=\n");
    const std::pair<const char*, int> cases[] = {
        {"a", 42}, {"b", -7}, {"c", 3}, {"d", 12}, {"e", 0}, {"f", 0}, {"g", 99}, {"missing", 99},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(IniFile::GetInt("N", key, 99, path), expected) << key;
}

TEST_F(IniFileTest, WriteChangesOneKeyAndKeepsEverythingElse)
{
    // The key is found case-blindly, but the line keeps its own spelling "Port". The comment line,
    // indents and quotes stay unchanged.
    ASSERT_TRUE(IniFile::WriteString("APPINFO", "port", "9000", path));
    std::string expected = kSample;
    expected.replace(expected.find("Port=8869"), 9, "Port=9000");
    EXPECT_EQ(ReadFile(path), expected);

    ASSERT_TRUE(IniFile::WriteString("AppInfo", "NewKey", "v", path));
    // A new key goes after the section's last key, before the blank line that separates the
    // sections.
    expected.replace(expected.find("Empty=\n") + 7, 0, "NewKey=v\n");
    EXPECT_EQ(ReadFile(path), expected);

    ASSERT_TRUE(IniFile::WriteString("Third", "k", "1", path));
    expected += "\n[Third]\nk=1\n";
    EXPECT_EQ(ReadFile(path), expected);

    ASSERT_TRUE(IniFile::WriteString("AppInfo", "NewKey", nullptr, path));
    expected.erase(expected.find("NewKey=v\n"), 9);
    EXPECT_EQ(ReadFile(path), expected);

    // A null key removes the whole section, together with the blank line that followed it.
    ASSERT_TRUE(IniFile::WriteString("second", nullptr, nullptr, path));
    expected.erase(expected.find("[Second]"), std::strlen("[Second]\nServer=other\n\n"));  // with its blank line
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(IniFile::WriteInt("Third", "k", -5, path));
    EXPECT_EQ(IniFile::GetInt("third", "K", 0, path), -5);
}

TEST_F(IniFileTest, WriteKeepsCrLfLineEndsAndCreatesMissingFiles)
{
    WriteFile(path, "[a]\r\nx=1\r\n");
    // The added line takes the file's CRLF ending.
    ASSERT_TRUE(IniFile::WriteString("a", "y", "2", path));
    EXPECT_EQ(ReadFile(path), "[a]\r\nx=1\r\ny=2\r\n");

    std::string fresh = dir / "new.ini";
    ASSERT_TRUE(IniFile::WriteString("Language", "Language", "English", fresh));
    EXPECT_EQ(ReadFile(fresh), "[Language]\nLanguage=English\n");
    // A missing folder is not created, so the write fails.
    EXPECT_FALSE(IniFile::WriteString("a", "k", "v", dir / "missing/folder.ini"));
}

TEST_F(IniFileTest, ALineBreakInAValueCannotAddKeys)
{
    // The line break is written as a space, so "Port=1" stays inside Name's value.
    ASSERT_TRUE(IniFile::WriteString("AppInfo", "Name", "x\nPort=1", path));
    EXPECT_EQ(IniFile::GetString("AppInfo", "Port", "", path), "8869");
    EXPECT_EQ(IniFile::GetString("AppInfo", "Name", "", path), "x Port=1");
}

TEST_F(IniFileTest, ReadsUtf8AndGbkFilesAndWritesGbkBack)
{
    std::string utf8 = dir / "utf8.ini";
    // The byte order mark is skipped, so the first section is still found as String.
    WriteFile(utf8, "\xEF\xBB\xBF[String]\nIDS_OK=\xE7\xA1\xAE\xE5\xAE\x9A\n");
    EXPECT_EQ(IniFile::GetString("String", "IDS_OK", "", utf8), "\xE7\xA1\xAE\xE5\xAE\x9A");

    std::string gbk = dir / "gbk.ini";
    WriteFile(gbk, "[String]\nIDS_OK=\xC8\xB7\xB6\xA8\n");  // the same text in GBK
    EXPECT_EQ(IniFile::GetString("String", "IDS_OK", "", gbk), "\xE7\xA1\xAE\xE5\xAE\x9A");
    // The UTF-8 value is stored in the GBK file's encoding, and the existing line is kept byte for
    // byte.
    ASSERT_TRUE(IniFile::WriteString("String", "IDS_NO", "\xE5\x90\xA6", gbk));
    EXPECT_EQ(ReadFile(gbk), "[String]\nIDS_OK=\xC8\xB7\xB6\xA8\nIDS_NO=\xB7\xF1\n");
}

TEST_F(IniFileTest, SeesChangesMadeByOthers)
{
    EXPECT_EQ(IniFile::GetString("Second", "Server", "", path), "other");
    WriteFile(path, "[Second]\nServer=changed by another program\n");
    EXPECT_EQ(IniFile::GetString("Second", "Server", "", path), "changed by another program");
}

// Writers of one file in two threads and in another process: every key each of them
// wrote is there afterwards.
TEST_F(IniFileTest, ConcurrentWritersLoseNothing)
{
    // Three writers of 150 keys each give 450 keys to find afterwards.
    constexpr int kKeys = 150;
    auto writeKeys = [this](const std::string& prefix) {
        bool ok = true;
        for (int i = 0; i < kKeys; ++i) {
            std::string key = prefix + std::to_string(i);
            // The write comes before && so that each key is still written after an earlier
            // failure.
            ok = IniFile::WriteString("Shared", key.c_str(), ("v" + key).c_str(), path) && ok;
        }
        return ok;
    };
    // The other process starts before any thread of ours, so it inherits no held lock.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(writeKeys("p") ? 0 : 1);
    bool okA = false, okB = false;
    std::thread a([&] { okA = writeKeys("a"); });
    std::thread b([&] { okB = writeKeys("b"); });
    a.join();
    b.join();
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(okA && okB);
    for (const char* prefix : {"a", "b", "p"}) {
        for (int i = 0; i < kKeys; ++i) {
            std::string key = prefix + std::to_string(i);
            EXPECT_EQ(IniFile::GetString("Shared", key, "missing", path), "v" + key);
        }
    }
    // A section no writer touched survives all 450 rewrites.
    EXPECT_EQ(IniFile::GetString("Second", "Server", "", path), "other");
}

}  // namespace
