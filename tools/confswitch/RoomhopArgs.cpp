/*
 * Turns the room-switch program's command line into ST_ROOMHOP_ARGS and builds the argument list
 * for the client it starts. Parsing fills a local copy and writes out only on success, so a failed
 * call leaves out unchanged.
 */
#include "tools/confswitch/RoomhopArgs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/RoomNumber.h"
#include "common/TraceLog.h"

namespace {

void Copy(char* destination, std::size_t size, const std::string& text)
{
    // snprintf cuts the text to size minus one characters and always ends it with a NUL, so an
    // over-long argument is truncated, not overflowed.
    std::snprintf(destination, size, "%s", text.c_str());
}

// Rejects an empty string, one longer than maxLength, and any sign or space, all of which strtol
// alone would accept.
bool AllDigits(const char* text, std::size_t maxLength)
{
    const std::size_t n = std::strlen(text);
    if (n == 0 || n > maxLength)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

}  // namespace

bool ParseRoomhopArgs(int argc, const char* const* argv, const std::function<std::string()>& readSecret,
                      ST_ROOMHOP_ARGS& out)
{
    // argv[1] to argv[3] are required: the process id, the room address and the room number; the
    // rest are optional.
    if (argv == nullptr || argc - 1 < 3) {
        WriteTrace("Roomhop: %d arguments, at least 3 needed\n", argc > 0 ? argc - 1 : 0);
        return false;
    }
    ST_ROOMHOP_ARGS parsed;
    char* end = nullptr;
    const long pid = std::strtol(argv[1], &end, 10);
    if (!AllDigits(argv[1], 10) || pid <= 0 || pid > 0x7FFFFFFF) {
        WriteTrace("Roomhop: bad process id\n");
        return false;
    }
    parsed.nProcessID = static_cast<int>(pid);
    // The room address is copied unchecked, unlike the room number.
    Copy(parsed.szRoomIP, sizeof parsed.szRoomIP, argv[2]);
    static_assert(sizeof parsed.szRoomID == qv::kMaxRoomNumberDigits + 1);
    if (!qv::IsRoomNumber(argv[3])) {
        WriteTrace("Roomhop: bad room id\n");
        return false;
    }
    Copy(parsed.szRoomID, sizeof parsed.szRoomID, argv[3]);
    if (argc > 4)
        parsed.strPromptMsg = argv[4];
    if (argc > 5)
        Copy(parsed.szUserName, sizeof parsed.szUserName, argv[5]);
    parsed.nLoginFlag = 1;
    if (argc > 6) {
        // "-" reads the password from the first line of readSecret. An empty argument means no
        // password, and any other value is refused.
        if (std::strcmp(argv[6], "-") == 0) {
            std::string secret = readSecret ? readSecret() : std::string();
            const std::size_t lineEnd = secret.find_first_of("\r\n");
            if (lineEnd != std::string::npos)
                secret.resize(lineEnd);
            Copy(parsed.szUserPassw, sizeof parsed.szUserPassw, secret);
            std::fill(secret.begin(), secret.end(), '\0');
        } else if (argv[6][0] != '\0') {
            WriteTrace(
                "Roomhop: a password on the command line is refused; pass \"-\" and the password on "
                "standard input\n");
            return false;
        }
        // A nonempty password sets the login flag to 0, and argv[7], read with atoi, overrides the
        // flag in either case.
        if (parsed.szUserPassw[0] != '\0')
            parsed.nLoginFlag = 0;
    }
    if (argc > 7)
        parsed.nLoginFlag = std::atoi(argv[7]);
    out = parsed;
    return true;
}

std::vector<std::string> ClientArgs(const ST_ROOMHOP_ARGS& args, const std::string& eventName)
{
    // The third slot is "-", so the client reads its password from standard input, which OnTimer
    // supplies.
    return {args.szRoomIP, args.szUserName, "-", args.szRoomID, std::to_string(args.nLoginFlag), eventName};
}
