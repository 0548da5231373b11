#pragma once
// The upgrade launch after a version mismatch: ask the server where the new version is,
// copy the upgrade program with what it needs from the program folder into
// "<data folder>temp/" (the user can write there; an installed program folder is read
// only), start it there with the download's coordinates and return (the caller then ends the client so
// the installed files are free to be replaced).
//
// The upgrade program's arguments:
//   <file server> <port> <download conference id> - <installer GUID> <installer path> 0
// The download password is a secret: it goes through the child's standard input (one
// decimal line), and the fourth argument is "-".

#include <string>

#include "platform/WinTypes.h"

class ILoginSteps;
class QWidget;

// The program folder holds the upgrade program, its transfer library, key and language
// files; the user's settings and the temp folder the copy runs in are in the data folder.
// In a build folder both are the run folder.
struct UpgradeFolders {
    std::string programDir;
    std::string dataDir;
};

// Shows "IDS_MES43" when the server offers no update entry and "IDS_MES42" when the
// program does not start; an entry whose upgrade flag is not 1 ends silently.
void StartUpgrade(ILoginSteps& steps, const UpgradeFolders& folders, QWidget* parent = nullptr);

// StartUpgrade in two halves, for a caller that keeps the network off the UI thread: the
// update query and the launch (any thread, touches no widget), then the text to show for
// what it found, nullptr when nothing is to be shown (UI thread).
enum class UpgradeOutcome { NoEntry, NotOffered, LaunchFailed, Launched };
UpgradeOutcome RunUpgrade(ILoginSteps& steps, const UpgradeFolders& folders);
const char* UpgradeOutcomeKey(UpgradeOutcome outcome);

// The process id of the started upgrade program, or -1 (also when the upgrade program or
// its transfer library is missing from the program folder, or a copy failed).
int LaunchUpgrade(const std::string& address, WORD port, DWORD confId, DWORD password, const std::string& guidText,
                  const UpgradeFolders& folders);
