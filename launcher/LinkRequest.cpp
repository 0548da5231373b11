/*
 * Parses a meeting link into an ST_LINK_REQUEST and turns a request back into the client's
 * parameter text. ParseLink matches the scheme without regard to case and drops the fragment. It
 * then splits the host, the optional port and the room from the path, and percent-decodes the
 * query fields user, app and server. Each part is checked with the helpers here. Every refusal
 * returns false with the reason's language key in why, and out is written only when all checks
 * pass. ServerText and ClientParam build the four quoted words that SplitCommandLine splits back.
 */
#include "launcher/LinkRequest.h"

#include <map>
#include <strings.h>

#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include "platform/TextCodec.h"

namespace qvlink {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAlnum(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Percent-decoding; false on a broken escape or a decoded control character.
bool Decode(const std::string& in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            auto hex = [](char h) {
                if (IsDigit(h))
                    return h - '0';
                if (h >= 'a' && h <= 'f')
                    return h - 'a' + 10;
                if (h >= 'A' && h <= 'F')
                    return h - 'A' + 10;
                return -1;
            };
            // Both hex digits must exist: for "a%4", i+2 equals the size, so the escape is
            // refused.
            if (i + 2 >= in.size() || hex(in[i + 1]) < 0 || hex(in[i + 2]) < 0)
                return false;
            // Example: "%41" gives 4*16+1 = 65, which is 'A'. The two hex digits are then skipped.
            c = static_cast<char>(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else if (c == '+') {
            // As in form encoding, '+' becomes a space, so a literal plus must arrive as %2B.
            c = ' ';
        }
        // The check runs after decoding, so an escaped control byte such as %0A is refused as well
        // as a raw one. Bytes from 0x80 up pass here as parts of UTF-8.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
        out.push_back(c);
    }
    return true;
}

// Characters a name must not hold: they are invisible, break the line, or reorder the text
// around them (U+200E/F, U+202A-202E, U+2066-2069 are format characters too).
bool IsHiddenCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// "<digits>" in 1-65535; 0 when it is not.
int ParsePort(const std::string& text)
{
    // At most five digits keeps the sum within int before the range check; 99999 is the largest
    // value and is refused as over 65535.
    if (text.empty() || text.size() > 5)
        return 0;
    int port = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return 0;
        port = port * 10 + (c - '0');
    }
    // "0" also gives 0 and is refused by the caller, because 0 means no port was given.
    return port <= 65535 ? port : 0;
}

// Lets each check set the reason key and return false in one statement.
bool Fail(std::string& why, const char* key)
{
    why = key;
    return false;
}

}  // namespace

bool IsServerName(const std::string& text)
{
    // A leading '-' or '.' is refused, so no server starts with '-'. Only ASCII letters, digits,
    // dots and hyphens follow, which also admits dotted IPv4 addresses.
    if (text.empty() || text.size() > kMaxServer || text[0] == '-' || text[0] == '.')
        return false;
    for (char c : text) {
        if (!IsAlnum(c) && c != '.' && c != '-')
            return false;
    }
    return true;
}

bool IsUserName(const std::string& text)
{
    // The limit is in UTF-8 bytes: 21 three-byte CJK characters already fill the 63.
    if (text.empty() || text.size() > kMaxUserName || text[0] == '-')
        return false;
    // Invalid UTF-8 (overlong forms, surrogates, cut sequences) is refused before it is decoded.
    if (!qv::IsValidUtf8(text))
        return false;
    // A byte order mark at the start is a character of the name too, not a mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    // UCS-4 joins surrogate pairs, so each character outside the BMP is checked once by its real
    // category.
    const QList<uint> characters = decoded.toUcs4();
    for (const uint c : characters) {
        // Quotes and backslashes would change how the parameter text is split.
        if (c == '"' || c == '\\' || IsHiddenCharacter(c))
            return false;
    }
    return true;
}

const char* UserNameRefusal(const std::string& text)
{
    if (IsUserName(text))
        return nullptr;
    // The text is empty or IsUserName refused it; this picks the message that asks again.
    return text.empty() ? "IDS_LINK_ASKUSER" : "IDS_LINK_BADUSERNAME";
}

bool ParseLink(const std::string& link, ST_LINK_REQUEST& out, std::string& why)
{
    // The length is checked before any copying or splitting.
    if (link.size() > kMaxLink)
        return Fail(why, "IDS_LINK_TOOLONG");
    const std::string prefix = std::string(kScheme) + "://";
    if (link.size() < prefix.size() || strncasecmp(link.c_str(), prefix.c_str(), prefix.size()) != 0)
        return Fail(why, "IDS_LINK_BADSCHEME");
    std::string rest = link.substr(prefix.size());
    // The fragment is cut before the query is found, so a '#' anywhere, even inside a query value,
    // ends the link.
    rest = rest.substr(0, rest.find('#'));
    const std::size_t queryAt = rest.find('?');
    const std::string query = queryAt == std::string::npos ? std::string() : rest.substr(queryAt + 1);
    const std::string hostAndPath = rest.substr(0, queryAt);
    const std::size_t slash = hostAndPath.find('/');
    // A link with no '/' after the host has no room.
    if (slash == std::string::npos)
        return Fail(why, "IDS_LINK_BADROOM");

    ST_LINK_REQUEST parsed;
    // No user information: the host and the port are all the client is given.
    const std::string authority = hostAndPath.substr(0, slash);
    const std::size_t colon = authority.find(':');
    // With no ':' the whole authority is the server. Any '@' stays in it and fails IsServerName.
    parsed.server = authority.substr(0, colon);
    if (!IsServerName(parsed.server))
        return Fail(why, "IDS_LINK_BADSERVER");
    if (colon != std::string::npos) {
        parsed.port = ParsePort(authority.substr(colon + 1));
        if (parsed.port == 0)
            return Fail(why, "IDS_LINK_BADPORT");
    }
    std::string room = hostAndPath.substr(slash + 1);
    // One trailing slash is allowed: "102/" gives "102", while "102//" leaves "102/" and fails the
    // digit check.
    if (!room.empty() && room.back() == '/')
        room.pop_back();
    if (room.empty() || room.size() > kMaxRoomId)
        return Fail(why, "IDS_LINK_BADROOM");
    for (char c : room) {
        if (!IsDigit(c))
            return Fail(why, "IDS_LINK_BADROOM");
    }
    parsed.roomId = room;

    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // start <= size lets a trailing '&' yield an empty pair, which is skipped. For "a=1&", the
    // pairs are "a=1" and "", then start reaches 5 and the loop ends.
    while (!query.empty() && start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        const std::size_t eq = pair.find('=');
        std::string name, value;
        if (eq == std::string::npos || !Decode(pair.substr(0, eq), name) || !Decode(pair.substr(eq + 1), value))
            return Fail(why, "IDS_LINK_BADFIELD");
        // Names are compared after decoding; only user, app and server are known, and a second
        // field with the same name fails emplace and is refused.
        if ((name != "user" && name != "app" && name != "server") || !fields.emplace(name, value).second)
            return Fail(why, "IDS_LINK_BADFIELD");
    }
    // The server field must equal the host or the host:port, ignoring case. With
    // conf.example.org:8443, both "CONF.example.org" and "conf.example.org:8443" pass, and any
    // other host is refused.
    if (auto it = fields.find("server"); it != fields.end() && strcasecmp(it->second.c_str(), parsed.server.c_str()) &&
                                         strcasecmp(it->second.c_str(), authority.c_str()))
        return Fail(why, "IDS_LINK_OTHERHOST");
    if (auto it = fields.find("user"); it != fields.end()) {
        // A user field that is present but empty is refused. A link with no user field leaves
        // userName empty for the dialog or the headless check to deal with.
        if (it->second.empty())
            return Fail(why, "IDS_LINK_NOUSER");
        if (!IsUserName(it->second))
            return Fail(why, "IDS_LINK_BADUSER");
        parsed.userName = it->second;
    }
    if (auto it = fields.find("app"); it != fields.end()) {
        const std::string& app = it->second;
        // The app id follows the same start rule as the server, with '_' also allowed after the
        // first character.
        if (app.empty() || app.size() > kMaxAppId || app[0] == '-' || app[0] == '.')
            return Fail(why, "IDS_LINK_BADAPP");
        for (char c : app) {
            if (!IsAlnum(c) && c != '_' && c != '.' && c != '-')
                return Fail(why, "IDS_LINK_BADAPP");
        }
        parsed.appId = app;
    }
    // The link's room, server and user are a conference client's login: no other program
    // of the table takes them (the player would open the server name as a recording).
    if (parsed.appId != kMeetingApp)
        return Fail(why, "IDS_LINK_NOTMEETING");
    // out is replaced as a whole only here, so a failed parse leaves the caller's request
    // untouched.
    out = parsed;
    return true;
}

std::string ServerText(const ST_LINK_REQUEST& request)
{
    // Example: server "a.b" with port 99 gives "a.b:99"; with port 0 it gives "a.b".
    return request.port == 0 ? request.server : request.server + ":" + std::to_string(request.port);
}

std::string ClientParam(const ST_LINK_REQUEST& request)
{
    // Example: a.b:99, user bob, room 102 gives "a.b:99" "bob" "-" "102", each word quoted. Quotes
    // and backslashes are refused by IsUserName, kept out of servers by IsServerName and out of
    // the room by the digit check, so the quoting splits back into exactly these four words.
    return "\"" + ServerText(request) + "\" \"" + request.userName + "\" \"-\" \"" + request.roomId + "\"";
}

}  // namespace qvlink
