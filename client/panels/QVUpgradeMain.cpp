// QVUpgrade: the upgrade program the client starts from its "temp" folder when the server
// expects another client version. Arguments: file-server address, port, the download's
// conference id, "-" (the password arrives on standard input), the installer's GUID
// text, the path to store it at. Downloading needs the file transfer client, which this
// build does not carry yet: the program records what it was asked for and ends.

#include <string>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/Paths.h"
#include "platform/Process.h"

int main(int argc, char** argv)
{
    InitSkinPaths();
    qv::MakeDirs(g_strAppDir + "log");
    OpenModuleTraceLog(g_strAppDir, "QVUpgrade");
    // Taken off the pipe so the client's write never blocks; it is never written anywhere.
    const std::string password = qv::ReadStdinSecret(256);
    if (argc < 7) {
        WriteTrace("QVUpgrade: %d arguments, 6 expected\n", argc - 1);
        return 2;
    }
    WriteTrace("QVUpgrade: installer %s from %s:%s (room %s) into %s\n", argv[5], argv[1], argv[2], argv[3],
               argv[6]);
    WriteTrace("QVUpgrade: no file transfer client in this build; nothing was downloaded\n");
    return 1;
}
