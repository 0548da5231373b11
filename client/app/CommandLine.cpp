#include "client/app/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/TraceLog.h"
#include "platform/Process.h"

namespace {
void CopyText(char* destination, std::size_t size, const std::string& text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}
}  // namespace

int ParseCommandLine(int argc, const char* const* argv, ST_COMMAND_LOGIN* login,
                     const SecretReader& readSecret)
{
    if (argc - 1 < 4 || argv == nullptr || login == nullptr) {
        WriteTrace("Bad command params\n");
        return 0;
    }
    std::string line = "Command Line Params Count = " + std::to_string(argc);
    for (int i = 0; i < argc; ++i)
        line += std::string(" ") + (i == 3 ? "-" : argv[i]);
    WriteTrace("%s\n", line.c_str());

    if (std::strcmp(argv[3], "-") != 0) {
        WriteTrace("ParseCommandLine: a password on the command line is refused; "
                   "pass \"-\" and the password on standard input\n");
        return 0;
    }
    ST_COMMAND_LOGIN parsed;
    CopyText(parsed.szServer, sizeof parsed.szServer, argv[1]);
    CopyText(parsed.szUserName, sizeof parsed.szUserName, argv[2]);
    std::string secret = readSecret ? readSecret() : qv::ReadStdinSecret(sizeof parsed.szPassword);
    const std::size_t end = secret.find_first_of("\r\n");
    if (end != std::string::npos)
        secret.resize(end);
    CopyText(parsed.szPassword, sizeof parsed.szPassword, secret);
    std::fill(secret.begin(), secret.end(), '\0');
    parsed.dwConfID = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
    if (argc - 1 >= 5)
        parsed.bLoginFlag = static_cast<BYTE>(std::strtoul(argv[5], nullptr, 10));
    if (argc - 1 >= 6)
        CopyText(parsed.szEventName, sizeof parsed.szEventName, argv[6]);
    *login = parsed;
    return 1;
}
