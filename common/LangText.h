#pragma once
// The program's paths and its UI texts, looked up by key in the current language file
// (Language/<any>.ini, section [String]).

#include <initializer_list>
#include <string>

// The program folder (programs, skins, language files) and the data folder (settings,
// logs, temporary files, recordings) of platform/DataDir.h; each ends in '/'.
extern std::string g_strAppDir;     // program folder
extern std::string g_strDataDir;    // data folder
extern std::string g_strConfigIni;  // g_strDataDir + "Vemoloni.ini"
extern std::string g_strSkinIni;    // g_strAppDir + "Skins/Skin.ini"
extern std::string g_strLangFile;   // current language file; empty until one is found

// Sets the two folders, g_strConfigIni and g_strSkinIni; the first step of a program's start.
void InitSkinPaths();
// For tests and for programs that keep everything in one folder: both folders are dir.
void InitSkinPathsAt(const std::string& dir);
void InitSkinPathsAt(const std::string& programDir, const std::string& dataDir);

// The text of key in [String] of g_strLangFile, at most 999 characters, with every
// backslash-n turned into a line feed; "Not found" when the key or the file is missing.
std::string LoadLangString(const std::string& key);

// Replaces the "%d"s of a language text, in order, by values; the text is never used as a
// printf format, so a language file cannot hand it other conversions. Places beyond the
// values stay as they are.
std::string FormatLangInts(const std::string& text, std::initializer_list<int> values);

// Fills a language text's "%s" / "%d" / "%u" / "%x" places in order with args; "%%" is
// one "%". Texts from files are never handed to printf.
std::string FormatLang(const std::string& format, std::initializer_list<std::string> args);

// The language file of programDir's Language folder whose [Language] Language= equals name
// (case-sensitive; the first by file name wins); empty when none does. Writes nothing.
std::string FindLanguageFile(const std::string& programDir, const std::string& name);

// Chooses the language file whose [Language] Language= equals name (case-sensitive; the
// first match in the Language folder wins). An empty name means the one stored in
// g_strConfigIni ([Language] Language=, default "English"). The name is written back to
// g_strConfigIni whether or not a file matched; when none matched, g_strLangFile keeps its
// value. Returns the name used.
std::string SelectLanguageFile(const std::string& name);

// The first of LC_ALL, LC_MESSAGES and LANG that is set (empty when none is).
std::string DesktopLocale();

// The language of the desktop's locale: "Simplified Chinese" when the first of LC_ALL,
// LC_MESSAGES and LANG that is set begins with "zh", else "English".
std::string DesktopLanguage();

// A first start's choice: when g_strConfigIni names no language yet ([Language] Language=
// missing or empty), writes DesktopLanguage() there. Returns the name the file holds.
std::string ChooseFirstLanguage();
