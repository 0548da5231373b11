#pragma once
// The upgrade program's command line, as the conference client writes it:
//   <program> <file server> <port> <conference id> <password> <installer GUID> <installer path> <hide cancel>
// The file password is a secret: the client passes "-" as its argument and writes the
// number on the program's standard input (an inherited pipe), never on the command line.

#include <functional>
#include <string>

#include "filetransfer/FileCmd.h"
#include "platform/WinTypes.h"

struct ST_UPGRADE_ARGS {
    char szServerIp[32] = {};
    WORD wPort = 0;
    int nConfID = 0;
    int nFilePwd = 0;
    qvfile::FileId fileId{};  // all 0 when the GUID text cannot be read
    char szInstaller[263] = {};
    int nHideCancel = 0;
};

// false with fewer than seven arguments or an address that starts with '-'. readSecret is called for a "-" password.
bool ParseUpgradeArgs(int argc, const char* const* argv, const std::function<std::string()>& readSecret,
                      ST_UPGRADE_ARGS& args);
