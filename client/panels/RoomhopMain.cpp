// Roomhop: restarts the client into another room after the chair moved this member.
// Arguments: old client's process id, server text, conference id, prompt, user name; the
// password arrives on standard input.

#include <string>
#include <unistd.h>
#include <vector>

#include "client/panels/Roomhop.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "platform/Paths.h"
#include "platform/Process.h"

int main(int argc, char** argv)
{
    InitSkinPaths();
    SelectLanguageFile("");
    OpenModuleTraceLog(g_strAppDir, "Roomhop");
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string password = qv::ReadStdinSecret(256);
    return CRoomhop::Run(args, password, qv::GetExeDir() + "Quvelan", static_cast<int>(::getpid()));
}
