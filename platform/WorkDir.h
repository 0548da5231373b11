#pragma once
// Where a program keeps the user's files: its ini files, log/, temp/ and recordings.

#include <string>

namespace qv {

// Ends in '/'. In a build folder it is the program's own folder, as always. An installed
// program (a file "installed" beside it) uses $XDG_DATA_HOME/quvelan/ (else
// ~/.local/share/quvelan/), made 0700 on first use, with the shipped ini files copied in
// and links to the read-only data beside the program (Language/, Skins/, servers/), so
// everything the programs look for beside themselves is found there.
std::string GetWorkDir();

}  // namespace qv
