#pragma once
// The whiteboard's temporary page folder: one per user and per process, so two clients of
// one user never empty each other's pages. It lies in the user's private runtime folder
// (0700) as "temp-<process id>/"; the board's documents keep their own picture files in it.
//
// Emptying deletes every file and every subfolder below the folder and keeps the folder.
// It refuses paths of 3 characters or fewer and never follows a symbolic link: a link
// inside is removed as a link, and a folder that is itself a link is refused.
// Any thread; the folder is the caller's to serialise.

#include <string>

namespace CWBTempFolder {

// "<runtime folder>temp-<pid>/", created on first use; empty when it cannot be made.
std::string ProcessFolder();
// Empties path (see above); false when refused or something could not be removed.
bool Empty(const std::string& path);

}  // namespace CWBTempFolder
