/*
 * Tests the language text functions, which share globals: the program, data, config and skin paths
 * set by InitSkinPathsAt, and g_strLangFile, the chosen language file. SelectLanguageFile searches
 * the Language folder for a file whose Language entry equals the name and stores the name in the
 * config file. LoadLangString then reads keys from that file's String section. DesktopLanguage and
 * ChooseFirstLanguage pick and store a language from the locale variables when the config holds
 * none. Each test gets a fresh folder and a cleared g_strLangFile.
 */
#include "common/LangText.h"

#include "platform/IniFile.h"
#include "platform/tests/ScopedEnv.h"
#include "platform/tests/TempDir.h"

#include <gtest/gtest.h>

#include <vector>

using qv::test::TempDir;
using qv::test::WriteFile;

namespace {

class LangTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qv::test::MakeDir(dir / "Language"));
        InitSkinPathsAt(dir.Path());
        // g_strLangFile is global, so without this a file chosen by an earlier test would still be
        // in use.
        g_strLangFile.clear();
    }
    void TearDown() override { g_strLangFile.clear(); }
    void Language(const std::string& file, const std::string& body) { WriteFile(dir / ("Language/" + file), body); }

    TempDir dir;
};

TEST_F(LangTextTest, PathsFollowTheProgramFolder)
{
    // With only the program folder given, the data folder is the same one.
    EXPECT_EQ(g_strAppDir, dir.Path());
    EXPECT_EQ(g_strConfigIni, dir.Path() + "Vemoloni.ini");
    EXPECT_EQ(g_strSkinIni, dir.Path() + "Skins/Skin.ini");
    EXPECT_EQ(g_strDataDir, dir.Path());
    // After InitSkinPaths() without a folder, only the trailing slash and the config file's place
    // in the data folder are checked.
    InitSkinPaths();
    EXPECT_EQ(g_strAppDir.back(), '/');
    EXPECT_EQ(g_strConfigIni, g_strDataDir + "Vemoloni.ini");
}

TEST_F(LangTextTest, LanguageFilesComeFromTheProgramFolderAndTheChoiceGoesToTheDataFolder)
{
    // An installed program: its files read-only in one folder, the user's in another.
    TempDir data;
    // A data folder given without a trailing slash gets one, while language and skin files still
    // come from the program folder.
    InitSkinPathsAt(dir.Path(), data.Path() + "no-slash");
    EXPECT_EQ(g_strAppDir, dir.Path());
    EXPECT_EQ(g_strDataDir, data.Path() + "no-slash/");
    EXPECT_EQ(g_strSkinIni, dir.Path() + "Skins/Skin.ini");
    ASSERT_TRUE(qv::test::MakeDir(data / "no-slash"));
    Language("zh.ini", "[Language]\nLanguage=Simplified Chinese\n[String]\nIDS_OK=好\n");
    EXPECT_EQ(SelectLanguageFile("Simplified Chinese"), "Simplified Chinese");
    EXPECT_EQ(g_strLangFile, dir / "Language/zh.ini");
    EXPECT_EQ(LoadLangString("IDS_OK"), "好");
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", data.Path() + "no-slash/Vemoloni.ini"),
              "Simplified Chinese");
    // The chosen name is written to the config file in the data folder, and the program folder is
    // left untouched.
    EXPECT_FALSE(qv::test::FileExists(dir / "Vemoloni.ini"));
}

TEST_F(LangTextTest, LoadsTextsByKey)
{
    EXPECT_EQ(LoadLangString("IDS_OK"), "Not found");  // no language chosen yet
    Language("en.ini",
             "[Language]\nLanguage=English\n[String]\nIDS_OK=OK\nIDS_TWO=first\\nsecond\n"
             "IDS_EMPTY=\nIDS_LONG=" +
                 std::string(1200, 'w') + "\n");
    EXPECT_EQ(SelectLanguageFile("English"), "English");
    EXPECT_EQ(g_strLangFile, dir / "Language/en.ini");
    EXPECT_EQ(LoadLangString("IDS_OK"), "OK");
    // Keys match regardless of case.
    EXPECT_EQ(LoadLangString("ids_ok"), "OK");
    // A backslash followed by n in the file becomes a real line feed.
    EXPECT_EQ(LoadLangString("IDS_TWO"), "first\nsecond");
    EXPECT_EQ(LoadLangString("IDS_EMPTY"), "");
    // A value of 1200 characters comes back cut to 999.
    EXPECT_EQ(LoadLangString("IDS_LONG"), std::string(999, 'w'));
    EXPECT_EQ(LoadLangString("IDS_MISSING"), "Not found");
}

TEST_F(LangTextTest, SelectionIsExactAndRemembered)
{
    Language("b.ini", "[Language]\nLanguage=English\n[String]\nIDS_X=from b\n");
    Language("a.ini", "[Language]\nLanguage=English\n[String]\nIDS_X=from a\n");
    Language("c.ini", "[Language]\nLanguage=Simplified Chinese\n[String]\nIDS_X=\xE4\xB8\xAD\n");
    Language("nolang.ini", "[String]\nIDS_X=none\n");
    // A folder whose name ends in .ini and a file without a Language section are passed over by
    // the search.
    ASSERT_TRUE(qv::test::MakeDir(dir / "Language/folder.ini"));

    // Nothing stored: English, the first file of that name.
    EXPECT_EQ(SelectLanguageFile(""), "English");
    // Both a.ini and b.ini name English; the test expects a.ini although b.ini was written first,
    // so the choice does not follow creation order.
    EXPECT_EQ(LoadLangString("IDS_X"), "from a");
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni), "English");

    EXPECT_EQ(SelectLanguageFile("Simplified Chinese"), "Simplified Chinese");
    EXPECT_EQ(LoadLangString("IDS_X"), "\xE4\xB8\xAD");

    // Case matters: no match keeps the current file, the name is still stored.
    EXPECT_EQ(SelectLanguageFile("english"), "english");
    EXPECT_EQ(LoadLangString("IDS_X"), "\xE4\xB8\xAD");
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni), "english");

    // The stored name is used at the next start.
    qv::IniFile::WriteString("Language", "Language", "Simplified Chinese", g_strConfigIni);
    g_strLangFile.clear();
    // With an empty argument the name stored in the config file is used.
    EXPECT_EQ(SelectLanguageFile(""), "Simplified Chinese");
    EXPECT_EQ(g_strLangFile, dir / "Language/c.ini");
}

TEST_F(LangTextTest, MissingLanguageFolderKeepsNotFound)
{
    TempDir empty;
    InitSkinPathsAt(empty.Path());
    EXPECT_EQ(SelectLanguageFile("English"), "English");
    // Without a Language folder no file is chosen, yet the name is still stored.
    EXPECT_TRUE(g_strLangFile.empty());
    EXPECT_EQ(LoadLangString("IDS_OK"), "Not found");
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni), "English");
}

// The locale variables the language choice reads.
qv::test::ScopedEnv LocaleEnv(const char* lcAll, const char* lcMessages, const char* lang)
{
    return {{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}};
}

TEST_F(LangTextTest, AFirstStartStoresTheDesktopLanguage)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::string language;
    };
    // The cases set the order: a non-empty LC_ALL decides, then LC_MESSAGES, then LANG. Any zh
    // locale, zh_TW included, maps to Simplified Chinese, and everything else, unset included,
    // maps to English.
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", "Simplified Chinese"},
        {nullptr, nullptr, "zh_TW.UTF-8", "Simplified Chinese"},
        {nullptr, nullptr, "en_US.UTF-8", "English"},
        {nullptr, nullptr, "C", "English"},
        {nullptr, nullptr, nullptr, "English"},
        {"", "", "zh_CN.GBK", "Simplified Chinese"},  // empty variables do not count
        {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "Simplified Chinese"},
        {"C.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", "English"},  // LC_ALL decides
    };
    Language("en.ini", "[Language]\nLanguage=English\n[String]\nIDS_X=English\n");
    Language("zh.ini", "[Language]\nLanguage=Simplified Chinese\n[String]\nIDS_X=\xE4\xB8\xAD\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        const auto env = LocaleEnv(c.lcAll, c.lcMessages, c.lang);
        // Each round resets the config to a Skins section only, so no language is stored, and the
        // Skin check below shows that other entries survive the write.
        WriteFile(g_strConfigIni, "[Skins]\nSkin=0\n");
        EXPECT_EQ(DesktopLanguage(), c.language);
        EXPECT_EQ(ChooseFirstLanguage(), c.language);
        EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni), c.language);
        EXPECT_EQ(qv::IniFile::GetInt("Skins", "Skin", -1, g_strConfigIni), 0);
        // The language selection then reads the stored name as it always does.
        g_strLangFile.clear();
        EXPECT_EQ(SelectLanguageFile(""), c.language);
        EXPECT_EQ(LoadLangString("IDS_X"), c.language == "English" ? "English" : "\xE4\xB8\xAD");
    }
}

TEST_F(LangTextTest, AStoredLanguageIsKeptWhateverTheLocale)
{
    for (const char* lang : {"zh_CN.UTF-8", "en_US.UTF-8", "C"}) {
        const auto env = LocaleEnv(nullptr, nullptr, lang);
        // A stored name is returned and left in place even when it is not one DesktopLanguage
        // would give.
        for (const char* stored : {"English", "Simplified Chinese", "Traditional Chinese"}) {
            qv::IniFile::WriteString("Language", "Language", stored, g_strConfigIni);
            EXPECT_EQ(ChooseFirstLanguage(), stored) << lang;
            EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", g_strConfigIni), stored) << lang;
        }
    }
    // An empty entry counts as no choice.
    const auto env = LocaleEnv(nullptr, nullptr, "zh_CN.UTF-8");
    qv::IniFile::WriteString("Language", "Language", "", g_strConfigIni);
    EXPECT_EQ(ChooseFirstLanguage(), "Simplified Chinese");
}

}  // namespace
