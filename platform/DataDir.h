#pragma once
// The two folders of the suite's programs, named apart everywhere they are used:
//   program folder  where the programs, their libraries, skins and language files are
//                   (the build's bin/, or <prefix>/lib/quvelan/ when installed): GetExeDir();
//                   read only once installed.
//   data folder     the user's files: ini files, log/, temp/, recordings, crash reports.
// In a build folder the two are one folder, as always.
//
// The data folder is found and checked once for the whole process: these functions live in
// a shared library of their own that every module of the process links, so each module asks
// the same checked folder and holds no copy of it.

#include <string>

#include "platform/DirRefusal.h"
#include "platform/TrustedDir.h"
#include "platform/WinTypes.h"

namespace qv {

// The data folder, ending in '/'. An installed program (a file "installed" beside it) uses
// UserDataDir(), checked on the first call in the process and held open, with the shipped
// ini files copied in as the user's settings; when that gives none, the program says why on
// its standard error and ends (status 1), having written nothing.
QV_EXPORT std::string GetDataDir();

// The data folder as GetDataDir gives it, or empty when it is refused: for a library's start
// (its log), which leaves saying why to the program.
QV_EXPORT std::string FoundDataDir();

// The same check, for a program that says a refusal in its own window before anything asks
// GetDataDir: true when there is a data folder; else false with why.
QV_EXPORT bool CheckDataDir(DirRefusal& why);

// The line GetDataDir prints for a refusal: "no data folder of your own: <folder> <why>",
// and what to change.
QV_EXPORT std::string DataDirRefusalLine(const DirRefusal& why);

// $XDG_DATA_HOME/quvelan/ (else <home>/.local/share/quvelan/, the home from $HOME or the
// password database), made 0700 on first use and opened into folder. Empty, with the
// reason in why, when there is no home or a folder from '/' down to it is not trusted
// (TrustedDir: a folder another user owns or may write, or the data folder a link).
QV_EXPORT std::string UserDataDir(DirRefusal& why, TrustedDir& folder);

// Where the file at path is, for the *at calls. A path in the process's checked data folder
// (checked first, when no module has asked yet): its folder (path up to the last '/') opened
// through the checked descriptor, each folder below it without following a link (made 0700
// when missing and create), and name the rest ("." for a folder path); the caller closes the
// result and opens name without following a link (O_NOFOLLOW). -1 when that folder cannot be
// opened. Any other path: AT_FDCWD, and name is path.
QV_EXPORT int OpenFolderOf(const std::string& path, std::string& name, bool create = false);

// MakeDirs for a folder of the data folder: below the checked one made through it (0700,
// no link followed); any other path by MakeDirs with mode. True when it is there.
QV_EXPORT bool MakeDataDirs(const std::string& path, unsigned mode);

// $XDG_DATA_HOME when it is absolute, else <home>/.local/share; empty without a home.
QV_EXPORT std::string UserDataHome();

}  // namespace qv
