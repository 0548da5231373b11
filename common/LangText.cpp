/*
 * Holds the program's folder and file paths in globals and looks up translated UI text.
 * InitSkinPaths, or one of the InitSkinPathsAt overloads, must run first, because the config path
 * it sets is where the language choice is read and written. SelectLanguageFile or
 * ChooseFirstLanguage then settles on a language name. SelectLanguageFile points g_strLangFile at
 * the first file in Language/ whose [Language] Language key equals that name, and LoadLangString
 * reads [String] entries from that file. FormatLangInts and FormatLang fill printf-style
 * placeholders in the text it returns.
 */
#include "common/LangText.h"

#include "platform/DataDir.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string g_strAppDir;
std::string g_strDataDir;
std::string g_strConfigIni;
std::string g_strSkinIni;
std::string g_strLangFile;

namespace {

// Upper limit on the characters read for one value from an ini file.
constexpr std::size_t kMaxLangText = 999;

// The language files of dir in a fixed order (by name), so the first match is the same on
// every machine.
std::vector<std::string> LanguageFiles(const std::string& dir)
{
    std::vector<std::string> files;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return files;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        // The suffix check ignores case, and the name needs at least one character before ".ini".
        if (name.size() <= 4 || strcasecmp(name.c_str() + name.size() - 4, ".ini") != 0)
            continue;
        struct stat st {};
        std::string path = dir + name;
        // stat follows symbolic links, so a link to a regular file counts. Directories and other
        // non-regular entries are skipped.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back(path);
    }
    closedir(d);
    // Sorted by full path in byte order, and readdir's own order is discarded.
    std::sort(files.begin(), files.end());
    return files;
}

std::string Folder(const std::string& dir)
{
    // An empty folder becomes "/", and a folder that already ends in a slash is returned as it is.
    return dir.empty() || dir.back() != '/' ? dir + '/' : dir;
}

}  // namespace

void InitSkinPaths()
{
    InitSkinPathsAt(qv::GetExeDir(), qv::GetDataDir());
}

void InitSkinPathsAt(const std::string& dir)
{
    InitSkinPathsAt(dir, dir);
}

void InitSkinPathsAt(const std::string& programDir, const std::string& dataDir)
{
    g_strAppDir = Folder(programDir);
    g_strDataDir = Folder(dataDir);
    g_strConfigIni = g_strDataDir + "Vemoloni.ini";
    g_strSkinIni = g_strAppDir + "Skins/Skin.ini";
}

std::string LoadLangString(const std::string& key)
{
    // "Not found" is also what comes back for a key missing from the selected file.
    if (g_strLangFile.empty())
        return "Not found";
    std::string text = qv::IniFile::GetString("String", key, "Not found", g_strLangFile, kMaxLangText);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The two characters backslash and n become a line feed, so "a\nb" in the file gives two
        // lines. A backslash followed by anything else, or at the very end, is kept.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string FindLanguageFile(const std::string& programDir, const std::string& name)
{
    for (const std::string& file : LanguageFiles(Folder(programDir) + "Language/")) {
        std::string fileLanguage = qv::IniFile::GetString("Language", "Language", "", file);
        // The comparison is exact and case-sensitive. The first file in sorted order wins, and
        // files without the key never match.
        if (!fileLanguage.empty() && fileLanguage == name)
            return file;
    }
    return std::string();
}

std::string SelectLanguageFile(const std::string& name)
{
    std::string wanted = name;
    // An empty name falls back to the stored choice, and then to "English".
    if (wanted.empty())
        wanted = qv::IniFile::GetString("Language", "Language", "English", g_strConfigIni, kMaxLangText);
    // When no file matches, g_strLangFile keeps its previous value. The wanted name is still
    // written to the config below.
    if (std::string file = FindLanguageFile(g_strAppDir, wanted); !file.empty())
        g_strLangFile = file;
    qv::IniFile::WriteString("Language", "Language", wanted.c_str(), g_strConfigIni);
    return wanted;
}

std::string DesktopLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return std::string();
}

std::string DesktopLanguage()
{
    // For example, "zh_CN.UTF-8" gives "Simplified Chinese". Any other locale, or none set, gives
    // "English".
    return DesktopLocale().starts_with("zh") ? "Simplified Chinese" : "English";
}

std::string ChooseFirstLanguage()
{
    // On the first run, the desktop's language is stored, so later runs read it from here.
    std::string stored = qv::IniFile::GetString("Language", "Language", "", g_strConfigIni, kMaxLangText);
    if (!stored.empty())
        return stored;
    stored = DesktopLanguage();
    qv::IniFile::WriteString("Language", "Language", stored.c_str(), g_strConfigIni);
    return stored;
}

std::string FormatLangInts(const std::string& text, std::initializer_list<int> values)
{
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "%d of %d" with {3, 7} gives "3 of 7". A %d after the values run out is kept
        // literally, and leftover values are ignored.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != values.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FormatLang(const std::string& format, std::initializer_list<std::string> args)
{
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A lone % at the very end is copied as it is.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        // %% gives a single %. %s, %d, %u and %x all take the next string unchanged, and they
        // vanish once the arguments run out. For any other letter, such as %q, the % is kept and
        // the letter is copied on the next pass.
        const char kind = format[i + 1];
        if (kind == '%') {
            out.push_back('%');
            ++i;
        } else if (kind == 's' || kind == 'd' || kind == 'u' || kind == 'x') {
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out.push_back('%');
        }
    }
    return out;
}
