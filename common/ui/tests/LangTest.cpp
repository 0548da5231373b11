// Dialog texts from the language file, the language list, and the language files
// holding every key the code uses.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/tests/UiTestEnv.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

// Each test gets a temporary directory with a language file whose keys follow the pattern
// IDD<dialog>_<control id>, plus _Title for the caption. g_strLangFile points the localisation
// code at that file, and TearDown clears it so no later test reads it.
class Localize : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        InitSkinPathsAt(m_dir.Path());
        // 1002 has an empty value and 1003 no entry at all, to check that both leave the control's
        // text alone. 65535 is shared by two controls.
        qv::test::WriteFile(m_dir / "lang.ini",
                            "[Language]\nLanguage=Test\n[String]\n"
                            "IDD42_Title=Caption text\n"
                            "IDD42_1001=First\\nline\n"
                            "IDD42_1002=\n"
                            "IDD42_65535=Shared\n"
                            "IDD42_1004=Group\n"
                            "IDD42_1005=Inner\n");
        g_strLangFile = m_dir / "lang.ini";
    }
    void TearDown() override { g_strLangFile.clear(); }
    qv::test::TempDir m_dir;
};

// LocalizeDialog replaces the caption and the texts of direct children found by control id. A
// child inside the group box keeps its text, and GetDlgItem likewise finds only direct children.
TEST_F(Localize, CaptionAndDirectChildrenByControlId)
{
    QDialog dlg;
    dlg.setWindowTitle("resource");
    auto* first = new QPushButton("one", &dlg);
    SetCtrlId(first, 1001);
    auto* empty = new QLabel("keeps", &dlg);
    SetCtrlId(empty, 1002);
    auto* missing = new QCheckBox("stays", &dlg);
    SetCtrlId(missing, 1003);
    auto* shared1 = new CTransparentStatic(&dlg);
    shared1->setText("a");
    SetCtrlId(shared1, 65535);
    auto* shared2 = new QLabel("b", &dlg);
    SetCtrlId(shared2, 65535);
    auto* group = new QGroupBox("g", &dlg);
    SetCtrlId(group, 1004);
    auto* inner = new QLabel("inner", group);
    SetCtrlId(inner, 1005);

    // 42 is the dialog number that selects the IDD42_ keys.
    LocalizeDialog(&dlg, 42);
    EXPECT_EQ(dlg.windowTitle(), "Caption text");
    // No line-break replacement here: backslash and n stay.
    EXPECT_EQ(first->text(), "First\\nline");
    EXPECT_EQ(empty->text(), "keeps");
    EXPECT_EQ(missing->text(), "stays");
    EXPECT_EQ(shared1->text(), "Shared");
    EXPECT_EQ(shared2->text(), "Shared");
    EXPECT_EQ(group->title(), "Group");
    EXPECT_EQ(inner->text(), "inner");  // children of children are left alone
    EXPECT_EQ(GetDlgItem(&dlg, 1001), first);
    EXPECT_EQ(GetDlgItem(&dlg, 1005), nullptr);

    // The same value through LoadLangString becomes two lines.
    EXPECT_EQ(LoadLangString("IDD42_1001"), "First\nline");
}

// With no language file set, LocalizeDialog must leave the caption and every control text as they
// are.
TEST_F(Localize, NoLanguageFileKeepsEveryText)
{
    g_strLangFile.clear();
    QDialog dlg;
    dlg.setWindowTitle("resource");
    auto* b = new QPushButton("one", &dlg);
    SetCtrlId(b, 1001);
    LocalizeDialog(&dlg, 42);
    EXPECT_EQ(dlg.windowTitle(), "resource");
    EXPECT_EQ(b->text(), "one");
}

// The offered list is fixed to three names in this order. Of the files, only a.ini has both the
// .ini extension and a Language name, so it alone is listed, as a pair of name and full path.
TEST_F(Localize, LanguageListAndFiles)
{
    const auto offered = GetOfferedLanguages();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], "English");
    EXPECT_EQ(offered[1], "Simplified Chinese");
    EXPECT_EQ(offered[2], "Traditional Chinese");

    qv::MakeDirs(m_dir / "Language/sub.ini");
    qv::test::WriteFile(m_dir / "Language/a.ini", "[Language]\nLanguage=English\n");
    qv::test::WriteFile(m_dir / "Language/b.ini", "[String]\nX=1\n");
    qv::test::WriteFile(m_dir / "Language/c.txt", "[Language]\nLanguage=Other\n");
    const auto files = EnumLanguageFiles(m_dir / "Language/");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "English");
    EXPECT_EQ(files[0].second, m_dir / "Language/a.ini");
}

// The shipped language files.
std::string SourceDir()
{
    // The QV_SOURCE_DIR environment variable overrides the built-in source directory, and an empty
    // value counts as unset.
    const char* dir = std::getenv("QV_SOURCE_DIR");
    return dir && *dir ? std::string(dir) : std::string(QV_TEST_SOURCE_DIR);
}

// With English chosen, a known key gives its English text. Switching files changes the result for
// the same key, and a key found in no file yields the fixed text Not found.
TEST(LanguageFiles, NamesAndSelection)
{
    uitest::ProgramDir dir(0, "English");
    EXPECT_EQ(LoadLangString("IDS_POPYES"), "Yes");
    EXPECT_EQ(SelectLanguageFile("Simplified Chinese"), "Simplified Chinese");
    EXPECT_EQ(LoadLangString("IDS_POPYES"), "是");
    EXPECT_EQ(LoadLangString("IDS_NO_SUCH_KEY"), "Not found");
}

bool IsKeyChar(char c)
{
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127, which a plain char
    // may hold as negative values.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Quoted "IDS_x" and "IDD<n>_x" literals, and dialog ids passed as numbers to LocalizeDialog.
void ScanSource(const std::string& s, std::set<std::string>& keys, std::set<std::string>& dialogs)
{
    // Every double quote is tried as the start of a literal, closing quotes included. Those rarely
    // start with IDS_ or IDD and are skipped.
    for (std::size_t at = s.find('"'); at != std::string::npos; at = s.find('"', at + 1)) {
        const std::size_t begin = at + 1;
        if (s.compare(begin, 4, "IDS_") != 0 && s.compare(begin, 3, "IDD") != 0)
            continue;
        std::size_t end = begin;
        while (end < s.size() && IsKeyChar(s[end]))
            ++end;
        // A key counts only if it runs up to a closing quote and is longer than 4 characters. So
        // "IDS_POPOK" is taken, while "IDS_" alone, or a string with a space after the name, is
        // not.
        if (end < s.size() && s[end] == '"' && end - begin > 4)
            keys.insert(s.substr(begin, end - begin));
    }
    const std::string call = "LocalizeDialog(";
    // For each call, the text between the first comma and the first closing parenthesis is the
    // second argument: LocalizeDialog(this, 159) gives " 159", trimmed to 159. A call with no
    // comma before its parenthesis, or with a named constant as argument, adds nothing.
    for (std::size_t at = s.find(call); at != std::string::npos; at = s.find(call, at + 1)) {
        const std::size_t close = s.find(')', at);
        const std::size_t comma = s.find(',', at);
        if (close == std::string::npos || comma == std::string::npos || comma > close)
            continue;
        std::string arg = s.substr(comma + 1, close - comma - 1);
        arg.erase(0, arg.find_first_not_of(' '));
        if (!arg.empty() &&
            std::all_of(arg.begin(), arg.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            dialogs.insert(arg);
    }
}

// Every IDS_ key and every dialog localised in the code has its texts in each file.
TEST(LanguageFiles, HoldEveryKeyTheCodeUses)
{
    namespace fs = std::filesystem;
    const std::string root = SourceDir();
    std::set<std::string> keys;
    std::set<std::string> dialogs;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        // Build output, the repository data, tests and benchmarks are not descended into. Keys
        // that only tests use, such as IDS_NO_SUCH_KEY above, are therefore not required from the
        // language files.
        if (it->is_directory() &&
            (name.rfind("build", 0) == 0 || name == ".git" || name == "tests" || name == "bench")) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = p.extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        ScanSource(s, keys, dialogs);
    }
    EXPECT_TRUE(keys.count("IDS_POPOK"));  // the scan sees the kit itself
    EXPECT_TRUE(dialogs.count("159"));
    // Each shipped file must hold every scanned key in its String section, and at least one key
    // with the IDD<n>_ prefix for each dialog number.
    for (const char* file : {"Chinese.ini", "English.ini"}) {
        const std::string path = root + "/resources/Language/" + file;
        const auto section = qv::IniFile::Section("String", path);
        std::set<std::string> present;
        for (const auto& [k, v] : section)
            present.insert(k);
        for (const std::string& key : keys)
            EXPECT_TRUE(present.count(key)) << key << " missing from " << file;
        for (const std::string& id : dialogs) {
            const std::string prefix = "IDD" + id + "_";
            bool any = false;
            for (const std::string& k : present)
                any = any || k.rfind(prefix, 0) == 0;
            EXPECT_TRUE(any) << "no texts of dialog " << id << " in " << file;
        }
    }
    // Each file's Language section must name the language it is offered as.
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", root + "/resources/Language/Chinese.ini"),
              "Simplified Chinese");
    EXPECT_EQ(qv::IniFile::GetString("Language", "Language", "", root + "/resources/Language/English.ini"), "English");
}

}  // namespace
