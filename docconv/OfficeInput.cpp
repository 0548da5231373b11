#include "docconv/OfficeInput.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/utf8.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/TextCodec.h"

namespace qv::doc {

namespace {

constexpr std::size_t kMaxManifest = 1 << 20;
constexpr std::size_t kPageGrowth = 4;
constexpr std::size_t kPageSlack = 1 << 20;
// Longer boundaries are no MIME (RFC 2046 allows 70 characters); searching for one would
// take time in proportion to its length at every place of the body.
constexpr std::size_t kMaxBoundary = 70;

// A web archive's pictures as data: URIs, by the names the page may use for them (content
// location and "cid:" content id); each URI is kept once.
using Embedded = std::map<std::string, const std::string*, std::less<>>;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

// The separators of HTML.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// What a tag or attribute name is made of. Readers part names at different bytes (the
// office suite's at a vertical tab, a browser's at none of the control bytes), so a name
// is read only when every reader would read the same one.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

bool IsControl(char c)
{
    return (static_cast<unsigned char>(c) < 0x20 && !IsSpace(c)) || c == 0x7F;
}

std::string Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from = 0)
{
    if (needle.empty() || hay.size() < needle.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && Lower(hay[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

void AppendEscaped(std::string_view s, std::string* out)
{
    for (char c : s) {
        if (c == '<')
            *out += "&lt;";
        else if (c == '>')
            *out += "&gt;";
        else if (c == '&')
            *out += "&amp;";
        else if (c == '"')
            *out += "&quot;";
        else if (!IsControl(c))
            *out += c;
    }
}

// Attributes whose value the import would load.
bool IsUrlAttribute(const std::string& name)
{
    static const char* const kNames[] = {"src",        "href",    "background", "lowsrc",     "dynsrc",
                                         "srcset",     "poster",  "data",       "codebase",   "archive",
                                         "longdesc",   "usemap",  "action",     "cite",       "classid",
                                         "formaction", "profile", "manifest",   "xlink:href", "srcdoc"};
    return std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; }) !=
           std::end(kNames);
}

// Elements that are dropped with everything inside them.
bool DropsContent(const std::string& tag)
{
    return tag == "script" || tag == "style" || tag == "template" || tag == "noscript" || tag == "xml";
}

// Elements that are dropped, their content (a fallback text) kept. A meta tag sets a charset
// (the page gets one declaration of its own) or a refresh.
bool DropsTag(const std::string& tag)
{
    static const char* const kTags[] = {"link",   "base",  "iframe", "frame",  "frameset", "object", "embed",
                                        "applet", "param", "audio",  "video",  "source",   "track",  "bgsound",
                                        "svg",    "image", "use",    "portal", "import",   "meta"};
    return std::find_if(std::begin(kTags), std::end(kTags), [&](const char* n) { return tag == n; }) != std::end(kTags);
}

// CSS that can name another resource, including through escapes.
bool UnsafeCss(std::string_view css)
{
    const std::string lower = LowerText(css);
    for (const char* word : {"url", "image", "import", "\\", "expression", "behavior", "binding", "src"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// Pictures of pixels carried in the page itself. SVG is not one: a drawing can link others.
bool IsPixelType(const std::string& lowerType)
{
    for (const char* type : {"image/png", "image/jpeg", "image/jpg", "image/gif", "image/bmp"}) {
        if (lowerType == type)
            return true;
    }
    return false;
}

bool IsPixelDataUri(const std::string& uri)
{
    const std::string lower = LowerText(uri);
    if (!lower.starts_with("data:"))
        return false;
    const std::size_t end = lower.find_first_of(";,", 5);
    return end != std::string::npos && IsPixelType(lower.substr(5, end - 5));
}

// Whether a value names something outside the page, whatever attribute holds it: a scheme,
// an absolute or network path, or a CSS url(). Anchors and data: URIs stay inside. Tabs and
// line breaks are dropped first, as URL parsers drop them.
bool HoldsReference(std::string_view value)
{
    std::string v;
    for (char c : value) {
        if (c != '\t' && c != '\n' && c != '\r')
            v += Lower(c);
    }
    const std::size_t start = v.find_first_not_of(" \f");
    if (start == std::string::npos)
        return false;
    v.erase(0, start);
    if (v.starts_with('#') || v.starts_with("data:"))
        return false;
    if (v.starts_with('/') || v.starts_with('\\') || v.find(":/") != std::string::npos ||
        v.find(":\\") != std::string::npos || v.find("url(") != std::string::npos)
        return true;
    std::size_t k = 0;
    if (!std::isalpha(static_cast<unsigned char>(v[0])))
        return false;
    while (k < v.size() &&
           (std::isalnum(static_cast<unsigned char>(v[k])) || v[k] == '+' || v[k] == '-' || v[k] == '.'))
        ++k;
    return k + 1 < v.size() && v[k] == ':' && v[k + 1] != ' ';
}

// A srcset stays only when each of its candidates is an anchor: every word of it is an
// anchor or a descriptor ("2x", "100w").
bool SrcsetStaysInside(std::string_view value)
{
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t start = value.find_first_not_of(" \t\n\r\f,", at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = value.find_first_of(" \t\n\r\f", start);
        end = end == std::string_view::npos ? value.size() : end;
        std::string_view word = value.substr(start, end - start);
        while (!word.empty() && word.back() == ',')
            word.remove_suffix(1);
        const bool descriptor = !word.empty() && word.find_first_not_of("0123456789.") == word.size() - 1 &&
                                (word.back() == 'x' || word.back() == 'w' || word.back() == 'h');
        if (!descriptor && !word.starts_with('#'))
            return false;
        at = end;
    }
    return true;
}

void AppendUtf8(std::uint32_t code, std::string* out)
{
    if (code == 0 || code > 0x10FFFF || U_IS_SURROGATE(code))
        code = 0xFFFD;
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, code);
    out->append(bytes, static_cast<std::size_t>(length));
}

// An attribute value as its reader takes it: numeric character references and the few
// named ones every reader knows are decoded (any other name stays text), separators become
// spaces and other control bytes go. The value is judged and written as decoded, so
// "&#102;ile:" is "file:" to the cleaner as to the import.
std::string DecodedValue(std::string_view value)
{
    static const struct {
        const char* name;
        std::uint32_t code;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '&' && i + 1 < value.size() && value[i + 1] == '#') {
            std::size_t k = i + 2;
            const bool hex = k < value.size() && (value[k] == 'x' || value[k] == 'X');
            if (hex)
                ++k;
            const std::size_t digits = k;
            std::uint32_t code = 0;
            while (k < value.size() && (hex ? std::isxdigit(static_cast<unsigned char>(value[k]))
                                            : std::isdigit(static_cast<unsigned char>(value[k])))) {
                const char d = Lower(value[k]);
                code = std::min<std::uint32_t>(
                    0x110000, code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10));
                ++k;
            }
            if (k > digits) {
                AppendUtf8(
                    code < 0x20 || code == 0x7F ? (code == '\t' || code == '\n' || code == '\r' ? ' ' : 0) : code,
                    &out);
                i = k < value.size() && value[k] == ';' ? k + 1 : k;
                continue;
            }
        } else if (c == '&') {
            bool named = false;
            for (const auto& entity : kNamed) {
                const std::string_view n(entity.name);
                if (value.substr(i + 1, n.size()) == n) {
                    AppendUtf8(entity.code, &out);
                    i += 1 + n.size();
                    if (i < value.size() && value[i] == ';')
                        ++i;
                    named = true;
                    break;
                }
            }
            if (named)
                continue;
        }
        if (IsSpace(c))
            out += ' ';
        else if (!IsControl(c))
            out += c;
        ++i;
    }
    return out;
}

struct Attribute {
    std::string name;  // lower case
    std::string_view value;
    bool hasValue = false;
};

// A tag's attributes are read where they stand, twice (for its end, then as it is
// written), and never kept: a tag of a million attributes takes no more memory than one.
struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::size_t attributes = 0;  // where they start
    std::size_t end = 0;         // just after '>'
};

enum class TagRead {
    kTag,
    kNone,    // a lone '<'
    kCutOff,  // the end of the text comes before the tag's '>'
};

// Steps over the attribute at or after html[*at] as loosely as a browser reads it, to find
// where the tag ends; false at the end of the tag, *at then at its '>' or at the end of the
// text.
bool SkipAttribute(std::string_view html, std::size_t* at)
{
    std::size_t i = *at;
    while (i < html.size() && (IsSpace(html[i]) || html[i] == '/'))
        ++i;
    if (i >= html.size() || html[i] == '>') {
        *at = i;
        return false;
    }
    const std::size_t nameStart = i;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && html[i] != '=' && html[i] != '/')
        ++i;
    if (i == nameStart)
        ++i;  // a stray '='
    std::size_t j = i;
    while (j < html.size() && IsSpace(html[j]))
        ++j;
    if (j < html.size() && html[j] == '=') {
        ++j;
        while (j < html.size() && IsSpace(html[j]))
            ++j;
        if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
            const std::size_t close = html.find(html[j], j + 1);
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
            while (j < html.size() && !IsSpace(html[j]) && html[j] != '>')
                ++j;
            i = j;
        }
    }
    *at = i;
    return true;
}

enum class AttributeRead { kAttribute, kEnd, kUnreadable };

// The attribute at or after html[*at], read strictly within the tag (its '>' at html[end]):
// a name of name characters followed by a separator, '/', '=' or the end, and a quoted
// value or an unquoted one without control bytes. Anything else cannot be read the same way
// by every reader, and the tag ends there.
AttributeRead ReadAttribute(std::string_view html, std::size_t end, std::size_t* at, bool* selfClosing, Attribute* a)
{
    std::size_t i = *at;
    while (i < end && (IsSpace(html[i]) || html[i] == '/')) {
        *selfClosing = html[i] == '/';
        ++i;
    }
    if (i >= end)
        return AttributeRead::kEnd;
    *selfClosing = false;
    if (!IsNameChar(html[i]))
        return AttributeRead::kUnreadable;
    const std::size_t nameStart = i;
    while (i < end && IsNameChar(html[i]))
        ++i;
    if (i < end && !IsSpace(html[i]) && html[i] != '/' && html[i] != '=')
        return AttributeRead::kUnreadable;
    a->name = LowerText(html.substr(nameStart, i - nameStart));
    a->value = {};
    a->hasValue = false;
    std::size_t j = i;
    while (j < end && IsSpace(html[j]))
        ++j;
    if (j < end && html[j] == '=') {
        ++j;
        while (j < end && IsSpace(html[j]))
            ++j;
        a->hasValue = true;
        if (j < end && (html[j] == '"' || html[j] == '\'')) {
            const std::size_t close = html.substr(0, end).find(html[j], j + 1);
            if (close == std::string_view::npos)
                return AttributeRead::kUnreadable;
            a->value = html.substr(j + 1, close - j - 1);
            i = close + 1;
        } else {
            std::size_t k = j;
            while (k < end && !IsSpace(html[k])) {
                if (IsControl(html[k]))
                    return AttributeRead::kUnreadable;
                ++k;
            }
            a->value = html.substr(j, k - j);
            i = k;
        }
    }
    *at = i;
    return AttributeRead::kAttribute;
}

// A tag starting at html[at] == '<'.
TagRead ReadTag(std::string_view html, std::size_t at, Tag* tag)
{
    std::size_t i = at + 1;
    if (i < html.size() && html[i] == '/') {
        tag->closing = true;
        ++i;
    }
    const std::size_t nameStart = i;
    while (i < html.size() &&
           (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-' || html[i] == ':' || html[i] == '_'))
        ++i;
    if (i == nameStart || !std::isalpha(static_cast<unsigned char>(html[nameStart])))
        return TagRead::kNone;
    tag->name = LowerText(html.substr(nameStart, i - nameStart));
    tag->attributes = i;
    while (SkipAttribute(html, &i)) {
    }
    if (i >= html.size())
        return TagRead::kCutOff;
    tag->end = i + 1;
    return TagRead::kTag;
}

// The value the attribute keeps (decoded), or false when it goes.
bool KeptValue(const Attribute& a, const Embedded& embedded, std::string* value)
{
    if (a.name.starts_with("on"))
        return false;
    *value = DecodedValue(a.value);
    if (a.name == "style")
        return !UnsafeCss(*value);
    if (a.name == "srcset")
        return SrcsetStaysInside(*value);
    if (!IsUrlAttribute(a.name))
        return !HoldsReference(*value);
    const std::string trimmed = Trim(*value);
    if (const auto it = embedded.find(trimmed); it != embedded.end()) {
        *value = *it->second;
        return true;
    }
    if (trimmed.starts_with("#"))
        return true;
    return a.name == "src" && IsPixelDataUri(trimmed);
}

// The tag made anew of what was read of it: its name, then each attribute read and kept,
// up to the first that cannot be read. False, the tag cut short, when a value would take
// the page past maxBytes.
bool WriteTag(std::string_view html, const Tag& tag, const Embedded& embedded, std::size_t maxBytes, std::string* out)
{
    *out += tag.closing ? "</" : "<";
    *out += tag.name;
    if (!tag.closing) {
        std::size_t at = tag.attributes;
        bool selfClosing = false;
        Attribute a;
        std::string value;
        AttributeRead read;
        while ((read = ReadAttribute(html, tag.end - 1, &at, &selfClosing, &a)) == AttributeRead::kAttribute) {
            if (!KeptValue(a, embedded, &value))
                continue;
            if (value.size() > maxBytes - std::min(maxBytes, out->size()))
                return false;
            *out += ' ';
            *out += a.name;
            if (a.hasValue) {
                *out += "=\"";
                AppendEscaped(value, out);
                *out += '"';
            }
        }
        if (read == AttributeRead::kEnd && selfClosing)
            *out += " /";
    }
    *out += '>';
    return true;
}

// --- MIME (web archives) ---

struct MimePart {
    std::map<std::string, std::string> headers;  // lower-case names, unfolded values
    std::string_view body;
};

std::string_view NextLine(std::string_view& s)
{
    const std::size_t eol = s.find('\n');
    std::string_view line = s.substr(0, eol);
    s.remove_prefix(eol == std::string_view::npos ? s.size() : eol + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// Only the headers an archive's page is made of are kept: a part of a million headers takes
// no more than their text.
bool IsKeptHeader(const std::string& name)
{
    return name == "content-type" || name == "content-location" || name == "content-id" ||
           name == "content-transfer-encoding";
}

MimePart ReadPart(std::string_view s)
{
    MimePart part;
    std::string last;
    while (!s.empty()) {
        const std::string_view line = NextLine(s);
        if (line.empty())
            break;
        if ((line.front() == ' ' || line.front() == '\t') && !last.empty()) {
            if (IsKeptHeader(last))
                part.headers[last] += " " + Trim(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        last = LowerText(Trim(line.substr(0, colon)));
        if (IsKeptHeader(last))
            part.headers[last] = Trim(line.substr(colon + 1));
    }
    part.body = s;
    return part;
}

std::string Header(const MimePart& part, const char* name)
{
    const auto it = part.headers.find(name);
    return it == part.headers.end() ? std::string() : it->second;
}

// A parameter of a header value ("boundary", "charset").
std::string Parameter(const std::string& value, const char* name)
{
    const std::string key = std::string(name) + "=";
    std::size_t at = FindNoCase(value, key);
    while (at != std::string::npos && at > 0 && value[at - 1] != ';' && !IsSpace(value[at - 1]))
        at = FindNoCase(value, key, at + 1);
    if (at == std::string::npos)
        return {};
    std::string_view rest = std::string_view(value).substr(at + key.size());
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    return Trim(rest.substr(0, rest.find(';')));
}

std::string MediaType(const MimePart& part)
{
    const std::string type = Header(part, "content-type");
    return LowerText(Trim(std::string_view(type).substr(0, type.find(';'))));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string DecodeQuotedPrintable(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '=') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && (s[i + 1] == '\n' || s[i + 1] == '\r')) {
            i += (s[i + 1] == '\r' && i + 2 < s.size() && s[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        const int hi = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            out += '=';
            continue;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string DecodeBase64(std::string_view s)
{
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : s) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string EncodeBase64(std::string_view s)
{
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((s.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < s.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, s.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(s[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::string DecodedBody(const MimePart& part)
{
    const std::string encoding = LowerText(Trim(Header(part, "content-transfer-encoding")));
    if (encoding == "base64")
        return DecodeBase64(part.body);
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(part.body);
    return std::string(part.body);
}

// Each part of a multipart body, split at its boundary lines, in order; one at a time, so
// that a body of many tiny parts takes no memory per part. Stops when visit returns false.
template <typename Visit>
void ForEachPart(std::string_view body, const std::string& boundary, Visit visit)
{
    const std::string marker = "--" + boundary;
    std::size_t at = body.find(marker);
    while (at != std::string_view::npos) {
        std::size_t start = at + marker.size();
        if (body.substr(start, 2) == "--")
            break;
        const std::size_t eol = body.find('\n', start);
        if (eol == std::string_view::npos)
            break;
        start = eol + 1;
        const std::size_t next = body.find(marker, start);
        std::string_view content =
            body.substr(start, next == std::string_view::npos ? body.size() - start : next - start);
        if (content.ends_with("\r\n"))
            content.remove_suffix(2);
        else if (content.ends_with("\n"))
            content.remove_suffix(1);
        if (!visit(ReadPart(content)))
            return;
        at = next;
    }
}

// --- charsets ---

// What every page made here begins with: the office suite reads it in the charset the
// cleaner read it in.
constexpr std::string_view kDeclaration = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";

// The text in UTF-8, read in the charset by ICU (bytes it cannot read become U+FFFD);
// false when ICU knows no such charset.
bool ToUtf8(std::string_view text, const std::string& charset, std::string* out)
{
    if (charset.empty())
        return false;  // ICU would take the system's charset
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> from(ucnv_open(charset.c_str(), &status), ucnv_close);
    if (U_FAILURE(status))
        return false;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> to(ucnv_open("UTF-8", &status), ucnv_close);
    if (U_FAILURE(status))
        return false;
    out->clear();
    out->reserve(text.size());
    const char* source = text.data();
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    char chunk[1 << 16];
    for (bool first = true;; first = false) {
        char* target = chunk;
        status = U_ZERO_ERROR;
        ucnv_convertEx(to.get(), from.get(), &target, chunk + sizeof chunk, &source, text.data() + text.size(), pivot,
                       &pivotSource, &pivotTarget, pivot + 1024, first, true, &status);
        out->append(chunk, static_cast<std::size_t>(target - chunk));
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
    }
    if (out->starts_with("\xEF\xBB\xBF"))
        out->erase(0, 3);
    return U_SUCCESS(status);
}

std::string ByteOrderCharset(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return "UTF-8";
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return "UTF-32BE";
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)))
        return "UTF-32LE";
    if (bytes.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    if (bytes.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    return {};
}

// The charset the page's first meta tag that names one declares, read byte-wise; empty
// when none does. A page whose tags read as ASCII is in no UTF-16 or UTF-32, whatever it
// says (as browsers read it).
std::string MetaCharset(std::string_view html)
{
    for (std::size_t at = FindNoCase(html, "<meta"); at != std::string_view::npos;
         at = FindNoCase(html, "<meta", at + 1)) {
        Tag tag;
        const TagRead read = ReadTag(html, at, &tag);
        if (read == TagRead::kCutOff)
            break;
        if (read != TagRead::kTag || tag.name != "meta" || tag.closing)
            continue;
        std::size_t i = tag.attributes;
        bool selfClosing = false;
        Attribute a;
        std::string charset;
        while (charset.empty() && ReadAttribute(html, tag.end - 1, &i, &selfClosing, &a) == AttributeRead::kAttribute) {
            if (a.name == "charset")
                charset = Trim(DecodedValue(a.value));
            else if (a.name == "content")
                charset = Trim(Parameter(DecodedValue(a.value), "charset"));
        }
        if (!charset.empty()) {
            const std::string lower = LowerText(charset);
            return lower.starts_with("utf-16") || lower.starts_with("utf-32") ? "UTF-8" : charset;
        }
        at = tag.end - 1;
    }
    return {};
}

// Whether the text reads as GBK Chinese: every byte past ASCII is in a GBK character, and
// four in five of them at least in the common Chinese characters and symbols of GB2312
// (both bytes 0xA1-0xFE), where text of a single-byte code page has a letter after nearly
// every byte past ASCII.
bool ReadsAsGbk(std::string_view text)
{
    std::size_t common = 0;
    std::size_t other = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
            continue;
        if (lead == 0x80 || lead == 0xFF || i + 1 == text.size())
            return false;
        const auto trail = static_cast<unsigned char>(text[++i]);
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF)
            return false;
        if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1)
            ++common;
        else
            ++other;
    }
    return common > 0 && other * 4 <= common;
}

// The charset of a text that declares none: UTF-8 when it is that; else the suite's code
// page (GB18030, which holds GBK) when the text reads as GBK Chinese; else the one ICU's
// detector finds most likely, Windows-1252 when it finds none.
std::string UndeclaredCharset(std::string_view bytes)
{
    // The detector's guess settles on the first 64 KiB.
    constexpr std::size_t kDetectBytes = 64 * 1024;
    if (qv::IsValidUtf8(bytes))
        return "UTF-8";
    if (ReadsAsGbk(bytes))
        return "GB18030";
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> detector(ucsdet_open(&status), ucsdet_close);
    if (U_FAILURE(status))
        return "windows-1252";
    ucsdet_enableInputFilter(detector.get(), true);  // the markup tells nothing of the charset
    ucsdet_setText(detector.get(), bytes.data(), static_cast<std::int32_t>(std::min(bytes.size(), kDetectBytes)),
                   &status);
    std::int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    // A page whose markup reads as ASCII is in no UTF-16 or UTF-32, whatever the guess.
    for (std::int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const char* name = ucsdet_getName(matches[i], &status);
        if (U_SUCCESS(status) && name && !std::string_view(name).starts_with("UTF-"))
            return name;
    }
    return "windows-1252";
}

// The page's text in UTF-8: read in the charset given (a web archive's part names it), else
// by its byte-order mark, else in the charset its meta tag declares, else as it reads
// (UndeclaredCharset). False for a charset that cannot be read.
bool PageText(std::string_view html, std::string charset, std::string* text)
{
    if (charset.empty())
        charset = ByteOrderCharset(html);
    if (charset.empty())
        charset = MetaCharset(html);
    if (charset.empty())
        charset = UndeclaredCharset(html);
    return ToUtf8(html, charset, text);
}

// --- encrypted containers ---

std::uint32_t Le(std::string_view s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// One entry of a zip archive, inflated up to kMaxManifest bytes; false when it is not there.
bool ZipEntry(std::string_view zip, std::string_view wanted, std::string* out)
{
    constexpr std::size_t kEndSize = 22;
    if (zip.size() < kEndSize)
        return false;
    std::size_t end = std::string_view::npos;
    const std::size_t lowest = zip.size() > kEndSize + 65535 ? zip.size() - kEndSize - 65535 : 0;
    for (std::size_t i = zip.size() - kEndSize + 1; i-- > lowest;) {
        if (Le(zip, i, 4) == 0x06054b50) {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos)
        return false;
    const std::uint32_t entries = Le(zip, end + 10, 2);
    std::size_t at = Le(zip, end + 16, 4);
    for (std::uint32_t e = 0; e < entries; ++e) {
        if (at + 46 > zip.size() || Le(zip, at, 4) != 0x02014b50)
            return false;
        const std::uint32_t method = Le(zip, at + 10, 2);
        const std::size_t packed = Le(zip, at + 20, 4);
        const std::size_t nameLength = Le(zip, at + 28, 2);
        const std::size_t extraLength = Le(zip, at + 30, 2);
        const std::size_t commentLength = Le(zip, at + 32, 2);
        const std::size_t local = Le(zip, at + 42, 4);
        if (at + 46 + nameLength > zip.size())
            return false;
        if (zip.substr(at + 46, nameLength) == wanted) {
            if (local + 30 > zip.size() || Le(zip, local, 4) != 0x04034b50)
                return false;
            const std::size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
            if (data > zip.size() || packed > zip.size() - data)
                return false;
            const std::string_view bytes = zip.substr(data, packed);
            if (method == 0) {
                *out = std::string(bytes.substr(0, kMaxManifest));
                return true;
            }
            if (method != 8)
                return false;
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return false;
            out->assign(kMaxManifest, '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            z.avail_in = static_cast<uInt>(bytes.size());
            z.next_out = reinterpret_cast<Bytef*>(out->data());
            z.avail_out = static_cast<uInt>(out->size());
            const int r = inflate(&z, Z_FINISH);
            out->resize(z.total_out);
            inflateEnd(&z);
            return r == Z_STREAM_END || r == Z_BUF_ERROR || r == Z_OK;
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return false;
}

// The end of the control word or symbol at rtf[at] == '\\', read as the office suite's
// reader reads it: a name of letters, a number of an optional '-' and any digits, taken
// into a 32-bit int, and one blank. \binN with N > 0 is followed by N raw bytes.
// npos where readers differ: a number past 32 bits (the suite takes it for 0, others
// otherwise) and a \bin of no bytes (a missing, zero or negative number).
std::size_t ControlEnd(std::string_view rtf, std::size_t at)
{
    constexpr std::uint64_t kMostInt = std::numeric_limits<std::int32_t>::max();
    std::size_t k = at + 1;
    while (k < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[k])))
        ++k;
    if (k == at + 1)
        return std::min(at + 2, rtf.size());
    const bool bin = rtf.substr(at + 1, k - at - 1) == "bin";
    const bool negative = k < rtf.size() && rtf[k] == '-';
    if (negative)
        ++k;
    std::uint64_t n = 0;
    while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) {
        n = n * 10 + static_cast<std::uint64_t>(rtf[k++] - '0');
        if (n > kMostInt)
            return std::string_view::npos;
    }
    if (k < rtf.size() && rtf[k] == ' ')
        ++k;
    if (!bin)
        return k;
    if (negative || n == 0)
        return std::string_view::npos;
    return static_cast<std::size_t>(std::min<std::uint64_t>(rtf.size(), k + n));
}

bool Cancelled(const PageLimits& limits)
{
    return limits.cancel && limits.cancel->load(std::memory_order_relaxed);
}

// Every step moves on by at least one character and looks back at nothing, so the page is
// made in one pass.
PageResult CleanPage(std::string_view bytes, const std::string& charset, const Embedded& embedded,
                     const PageLimits& limits, std::string* page)
{
    std::string text;
    if (!PageText(bytes, charset, &text))
        return PageResult::kUnknownCharset;
    const std::string_view html = text;
    std::string out(kDeclaration);
    out.reserve(std::min(html.size(), limits.maxBytes));
    std::size_t i = 0;
    bool tagsEnded = false;
    while (i < html.size()) {
        if (Cancelled(limits))
            return PageResult::kCancelled;
        if (out.size() > limits.maxBytes)
            return PageResult::kTooLarge;
        const std::size_t lt = html.find('<', i);
        for (char c : html.substr(i, lt == std::string_view::npos ? html.size() - i : lt - i)) {
            if (!IsControl(c))
                out += c;
        }
        if (lt == std::string_view::npos)
            break;
        i = lt;
        if (html.substr(i, 4) == "<!--") {
            const std::size_t close = html.find("-->", i + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        if (html.substr(i, 2) == "<!" || html.substr(i, 2) == "<?") {
            const std::size_t close = html.find('>', i);
            // Only the document type stays; processing instructions and marked sections go.
            if (FindNoCase(html.substr(i, close == std::string_view::npos ? 0 : close - i), "<!doctype html") == 0)
                out += "<!DOCTYPE html>";
            i = close == std::string_view::npos ? html.size() : close + 1;
            continue;
        }
        Tag tag;
        const TagRead read = tagsEnded ? TagRead::kNone : ReadTag(html, i, &tag);
        if (read != TagRead::kTag) {
            // After a tag that the end of the text cuts off, no '>' closes another one:
            // reading each '<' as a tag again would run to the end once per '<'.
            tagsEnded = tagsEnded || read == TagRead::kCutOff;
            out += "&lt;";
            ++i;
            continue;
        }
        i = tag.end;
        if (DropsContent(tag.name) && !tag.closing) {
            const std::string closing = "</" + tag.name;
            std::size_t close = FindNoCase(html, closing, i);
            const std::size_t stop = close == std::string_view::npos ? html.size() : close;
            const std::string_view content = html.substr(i, stop - i);
            // Markup inside a style block is no style sheet, and an import that does not take
            // the block as plain text would load what it names.
            if (tag.name == "style" && content.find('<') == std::string_view::npos && !UnsafeCss(content))
                out += "<style>" + std::string(content) + "</style>";
            if (close != std::string_view::npos) {
                close = html.find('>', close);
                i = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                i = html.size();
            }
            continue;
        }
        if (DropsContent(tag.name) || DropsTag(tag.name))
            continue;
        if (!WriteTag(html, tag, embedded, limits.maxBytes, &out))
            return PageResult::kTooLarge;
    }
    if (out.size() > limits.maxBytes)
        return PageResult::kTooLarge;
    *page = std::move(out);
    return PageResult::kMade;
}

}  // namespace

std::size_t MaxPageBytes(std::size_t documentBytes)
{
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    return documentBytes > (most - kPageSlack) / kPageGrowth ? most : documentBytes * kPageGrowth + kPageSlack;
}

std::string SafeHtml(std::string_view html)
{
    std::string page;
    CleanPage(html, {}, {}, {}, &page);
    return page;
}

PageResult SafeHtml(std::string_view html, const PageLimits& limits, std::string* page)
{
    return CleanPage(html, {}, {}, limits, page);
}

PageResult MhtPage(std::string_view mht, const PageLimits& limits, std::string* page)
{
    std::optional<MimePart> html;
    std::deque<std::string> uris;  // keeps each URI in its place while more are added
    Embedded embedded;
    bool cancelled = false;
    const auto take = [&](const MimePart& part) {
        if (Cancelled(limits)) {
            cancelled = true;
            return false;
        }
        const std::string type = MediaType(part);
        if (type == "text/html") {
            if (!html)
                html = part;
            return true;
        }
        if (!IsPixelType(type))
            return true;
        const std::string& uri = uris.emplace_back("data:" + type + ";base64," + EncodeBase64(DecodedBody(part)));
        if (const std::string location = Header(part, "content-location"); !location.empty())
            embedded[location] = &uri;
        std::string id = Header(part, "content-id");
        if (id.size() > 2 && id.front() == '<' && id.back() == '>')
            id = id.substr(1, id.size() - 2);
        if (!id.empty())
            embedded["cid:" + id] = &uri;
        return true;
    };
    const MimePart top = ReadPart(mht);
    if (MediaType(top).starts_with("multipart/")) {
        const std::string boundary = Parameter(Header(top, "content-type"), "boundary");
        if (boundary.empty() || boundary.size() > kMaxBoundary)
            return PageResult::kNoPage;
        ForEachPart(top.body, boundary, take);
    } else {
        take(top);
    }
    if (cancelled)
        return PageResult::kCancelled;
    if (!html)
        return PageResult::kNoPage;
    return CleanPage(DecodedBody(*html), Parameter(Header(*html, "content-type"), "charset"), embedded, limits, page);
}

PageResult XmlSourcePage(std::string_view xml, const PageLimits& limits, std::string* page)
{
    std::string charset = ByteOrderCharset(xml);
    if (charset.empty() && xml.starts_with("<?xml")) {
        const std::string_view declaration = xml.substr(0, xml.find("?>"));
        const std::size_t at = declaration.find("encoding=");
        if (at != std::string_view::npos && at + 10 < declaration.size()) {
            const char quote = declaration[at + 9];
            const std::size_t close = declaration.find(quote, at + 10);
            if (close != std::string_view::npos)
                charset = std::string(declaration.substr(at + 10, close - at - 10));
        }
    }
    std::string text;
    if (!ToUtf8(xml, charset.empty() ? UndeclaredCharset(xml) : charset, &text))
        return PageResult::kUnknownCharset;
    std::string out = "<!DOCTYPE html>\n<html><head>" + std::string(kDeclaration) + "</head><body><pre>";
    out.reserve(std::min(limits.maxBytes, text.size() + 256));
    // In slices, so that a cancel or the bound stops the work soon.
    constexpr std::size_t kSlice = 64 * 1024;
    for (std::size_t at = 0; at < text.size(); at += kSlice) {
        if (Cancelled(limits))
            return PageResult::kCancelled;
        AppendEscaped(std::string_view(text).substr(at, kSlice), &out);
        if (out.size() > limits.maxBytes)
            return PageResult::kTooLarge;
    }
    out += "</pre></body></html>\n";
    if (out.size() > limits.maxBytes)
        return PageResult::kTooLarge;
    *page = std::move(out);
    return PageResult::kMade;
}

std::optional<std::string> RtfWithoutFieldInstructions(std::string_view rtf)
{
    std::string out;
    out.reserve(rtf.size());
    // Where each open group begins in out: a field instruction takes its whole group with
    // it, whatever control words stand before it there.
    std::vector<std::size_t> groups;
    std::size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '\\') {
            const std::size_t end = ControlEnd(rtf, i);
            if (end == std::string_view::npos)
                return std::nullopt;
            std::size_t word = i + 1;
            while (word < end && std::isalpha(static_cast<unsigned char>(rtf[word])))
                ++word;
            if (LowerText(rtf.substr(i + 1, word - i - 1)) != "fldinst") {
                out.append(rtf.substr(i, end - i));
                i = end;
                continue;
            }
            if (groups.empty())
                return out;  // an instruction outside any group: nothing after it is kept
            out.resize(groups.back());
            groups.pop_back();
            // Skip the rest of the group with everything nested in it.
            int depth = 1;
            i = end;
            while (i < rtf.size() && depth > 0) {
                if (rtf[i] == '\\') {
                    i = ControlEnd(rtf, i);
                    if (i == std::string_view::npos)
                        return std::nullopt;
                    continue;
                }
                if (rtf[i] == '{')
                    ++depth;
                else if (rtf[i] == '}')
                    --depth;
                ++i;
            }
            continue;
        }
        if (c == '{')
            groups.push_back(out.size());
        else if (c == '}' && !groups.empty())
            groups.pop_back();
        out += c;
        ++i;
    }
    return out;
}

bool NeedsPassword(std::string_view bytes)
{
    if (bytes.starts_with("%PDF"))
        return bytes.find("/Encrypt") != std::string_view::npos;
    if (bytes.starts_with("PK\x03\x04")) {
        std::string manifest;
        return ZipEntry(bytes, "META-INF/manifest.xml", &manifest) &&
               manifest.find("encryption-data") != std::string::npos;
    }
    if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        // The container's directory names its streams in UTF-16.
        std::string name;
        for (char c : std::string_view("EncryptedPackage")) {
            name += c;
            name += '\0';
        }
        return bytes.find(name) != std::string_view::npos;
    }
    return false;
}

}  // namespace qv::doc
