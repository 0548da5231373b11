/*
 * Turns the restart command line into an ST_COMMAND_LOGIN, taking the password from a reader
 * instead of from argv. ParseCommandLine checks the argument count and the "-" placeholder, then
 * copies the server and user name. It then reads the secret through the given SecretReader, or
 * through ReadSecretLine on standard input, cuts it at its first line end, and fills in the
 * optional flag and event fields. ReadSecretLine turns echo off on a terminal, prompts, reads one
 * byte at a time up to maxBytes, and then restores the saved terminal settings.
 */
#include "client/app/CommandLine.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/LangText.h"
#include "common/TraceLog.h"

namespace {
// snprintf always ends the copy with a zero when size is above 0, so longer text is cut: a
// 300-character server text keeps 259 characters in szServer[260].
void CopyText(char* destination, std::size_t size, const std::string& text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}
}  // namespace

std::string ReadSecretLine(int fd, std::size_t maxBytes)
{
    termios saved{};
    // Echo is changed and later restored only when fd is a terminal whose settings could be read;
    // a pipe gets no prompt and no settings change.
    const bool terminal = isatty(fd) == 1 && tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
        // The login dialog's own label, in the chosen language.
        std::string prompt = LoadLangString("IDD107_1100");
        // A lookup that yields the text "Not found" falls back to an English prompt.
        if (prompt == "Not found")
            prompt = "Password:";
        std::fprintf(stderr, "%s ", prompt.c_str());
        std::fflush(stderr);
    }
    std::string line;
    // Reading one byte at a time stops right at the newline, so nothing after it is taken from the
    // pipe; from ParseCommandLine the limit is 259 bytes.
    while (line.size() < maxBytes) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        // A read interrupted by a signal is retried rather than ending the line.
        if (n < 0 && errno == EINTR)
            continue;
        // End of input or a read error ends the line with whatever was read so far.
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    if (terminal) {
        tcsetattr(fd, TCSAFLUSH, &saved);
        // Echo was off, so the user's Enter printed nothing; this newline moves the terminal past
        // the prompt line.
        std::fputs("\n", stderr);
    }
    // Drops the carriage return of a line ended with CR LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int ParseCommandLine(int argc, const char* const* argv, ST_COMMAND_LOGIN* login, const SecretReader& readSecret)
{
    // argc - 1 counts the arguments after the program name, and four are required: server, user,
    // "-" and conference id.
    if (argc - 1 < 4 || argv == nullptr || login == nullptr) {
        WriteTrace("Bad command params\n");
        return 0;
    }
    std::string line = "Command Line Params Count = " + std::to_string(argc);
    for (int i = 0; i < argc; ++i)
        line += std::string(" ") + (i == 3 ? "-" : argv[i]);
    WriteTrace("%s\n", line.c_str());

    if (std::strcmp(argv[3], "-") != 0) {
        WriteTrace(
            "ParseCommandLine: a password on the command line is refused; "
            "pass \"-\" and the password on standard input\n");
        return 0;
    }
    ST_COMMAND_LOGIN parsed;
    CopyText(parsed.szServer, sizeof parsed.szServer, argv[1]);
    CopyText(parsed.szUserName, sizeof parsed.szUserName, argv[2]);
    // A custom reader's text has no length bound here; it is cut at its line end below and
    // truncated by CopyText.
    std::string secret = readSecret ? readSecret() : ReadSecretLine(STDIN_FILENO, sizeof parsed.szPassword - 1);
    const std::size_t end = secret.find_first_of("\r\n");
    if (end != std::string::npos)
        secret.resize(end);
    CopyText(parsed.szPassword, sizeof parsed.szPassword, secret);
    // Overwrites the local copy's characters with zeros once they are in parsed.szPassword.
    std::fill(secret.begin(), secret.end(), '\0');
    // strtoul without an end check: "12x" gives 12, and text that does not start with digits gives
    // 0.
    parsed.dwConfID = static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10));
    if (argc - 1 >= 5)
        parsed.bLoginFlag = static_cast<BYTE>(std::strtoul(argv[5], nullptr, 10));
    if (argc - 1 >= 6)
        CopyText(parsed.szEventName, sizeof parsed.szEventName, argv[6]);
    *login = parsed;
    return 1;
}
