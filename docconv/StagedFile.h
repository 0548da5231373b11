#pragma once
// Taking out what a helper program left in a folder: the office program's PDF in its
// jail's staging folder, poppler's page pictures. What the program left is not trusted:
// a name is opened once without following a link and without waiting on a pipe, and only
// a regular file is taken; its bytes go into a fresh folder of ours that the program never
// had, where the next helper reads them and writes beside them.

#include <string>

namespace qv::doc {

// A fresh folder "<folder>/.docrender-<pid>-XXXXXX" of mode 0700; empty when none could
// be made.
std::string MakePrivateFolder(const std::string& folder);

// Copies name in folder to the new file to (made, never replacing anything, mode 0600)
// when name is a regular file itself; false, and nothing made, otherwise.
bool CopyStagedFile(const std::string& folder, const std::string& name, const std::string& to);

// Whether name in folder is a regular file itself, not a link to one.
bool IsStagedRegularFile(const std::string& folder, const std::string& name);

}  // namespace qv::doc
