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
// $XDG_DATA_HOME/quvelan/ (else ~/.local/share/quvelan/), made 0700 on first use, with
// the shipped ini files copied in as the user's settings.
std::string GetDataDir();

}  // namespace qv
