#pragma once
// The two folders of the suite's programs, named apart everywhere they are used:
//   program folder  where the programs, their libraries, skins and language files are
//                   (the build's bin/, or <prefix>/lib/quvelan/ when installed): GetExeDir();
//                   read only once installed.
//   data folder     the user's files: ini files, log/, temp/, recordings, crash reports.
// In a build folder the two are one folder, as always.

#include <string>

namespace qv {

// The data folder, ending in '/'. An installed program (a file "installed" beside it) uses
// UserDataDir(), with the shipped ini files copied in as the user's settings; when that
// gives none, the program says why on its standard error and ends (status 1).
std::string GetDataDir();

// $XDG_DATA_HOME/quvelan/ (else <home>/.local/share/quvelan/, the home from $HOME or the
// password database), made 0700 on first use. Empty, with the reason in why, when there is
// no home or the folder is not a folder of the user's own that only the user may write.
std::string UserDataDir(std::string& why);

// $XDG_DATA_HOME when it is absolute, else <home>/.local/share; empty without a home.
std::string UserDataHome();

}  // namespace qv
