#include "docconv/OfficeInput.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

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

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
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
        else
            *out += c;
    }
}

std::string EscapeText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    AppendEscaped(s, &out);
    return out;
}

// Attributes whose value the import would load.
bool IsUrlAttribute(const std::string& name)
{
    static const char* const kNames[] = {"src",        "href",   "background", "lowsrc",     "dynsrc",   "srcset",
                                         "poster",     "data",   "codebase",   "archive",    "longdesc", "usemap",
                                         "action",     "cite",   "classid",    "formaction", "profile",  "manifest",
                                         "xlink:href", "srcdoc", "content"};
    return std::find_if(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; }) !=
           std::end(kNames);
}

// Elements that are dropped with everything inside them.
bool DropsContent(const std::string& tag)
{
    return tag == "script" || tag == "style" || tag == "template" || tag == "noscript" || tag == "xml";
}

// Elements that are dropped, their content (a fallback text) kept.
bool DropsTag(const std::string& tag)
{
    static const char* const kTags[] = {"link",   "base",  "iframe", "frame",  "frameset", "object", "embed",
                                        "applet", "param", "audio",  "video",  "source",   "track",  "bgsound",
                                        "svg",    "image", "use",    "portal", "import"};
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
    bool selfClosing = false;
    bool namesCharset = false;   // a meta tag that declares a character set
    std::size_t attributes = 0;  // where they start
    std::size_t end = 0;         // just after '>'
};

enum class TagRead {
    kTag,
    kNone,    // a lone '<'
    kCutOff,  // the end of the text comes before the tag's '>'
};

// The attribute at or after html[*at]; false at the end of the tag, *at then at its '>' or
// at the end of the text.
bool NextAttribute(std::string_view html, std::size_t* at, bool* selfClosing, Attribute* a)
{
    std::size_t i = *at;
    while (i < html.size() && (IsSpace(html[i]) || html[i] == '/')) {
        if (html[i] == '/')
            *selfClosing = true;
        ++i;
    }
    if (i >= html.size() || html[i] == '>') {
        *at = i;
        return false;
    }
    *selfClosing = false;
    const std::size_t nameStart = i;
    while (i < html.size() && !IsSpace(html[i]) && html[i] != '>' && html[i] != '=' && html[i] != '/')
        ++i;
    if (i == nameStart)
        ++i;  // a stray '='
    a->name.assign(html.substr(nameStart, i - nameStart));
    std::transform(a->name.begin(), a->name.end(), a->name.begin(), Lower);
    a->value = {};
    a->hasValue = false;
    std::size_t j = i;
    while (j < html.size() && IsSpace(html[j]))
        ++j;
    if (j < html.size() && html[j] == '=') {
        ++j;
        while (j < html.size() && IsSpace(html[j]))
            ++j;
        a->hasValue = true;
        if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
            const std::size_t close = html.find(html[j], j + 1);
            const std::size_t stop = close == std::string_view::npos ? html.size() : close;
            a->value = html.substr(j + 1, stop - j - 1);
            i = close == std::string_view::npos ? html.size() : close + 1;
        } else {
            std::size_t k = j;
            while (k < html.size() && !IsSpace(html[k]) && html[k] != '>')
                ++k;
            a->value = html.substr(j, k - j);
            i = k;
        }
    }
    *at = i;
    return true;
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
    const bool meta = tag->name == "meta" && !tag->closing;
    Attribute a;
    while (NextAttribute(html, &i, &tag->selfClosing, &a)) {
        if (meta && (a.name == "charset" || FindNoCase(a.value, "charset=") != std::string_view::npos))
            tag->namesCharset = true;
    }
    if (i >= html.size())
        return TagRead::kCutOff;
    tag->end = i + 1;
    return TagRead::kTag;
}

// The value the attribute keeps, or false when it goes.
bool KeptValue(const Tag& tag, const Attribute& a, const Embedded& embedded, std::string_view* value)
{
    *value = a.value;
    if (a.name.starts_with("on"))
        return false;
    if (a.name == "style")
        return !UnsafeCss(a.value);
    if (!IsUrlAttribute(a.name))
        return true;
    if (a.name == "content") {
        // Only <meta content> loads anything (a refresh); a charset declaration stays.
        return tag.name != "meta" || FindNoCase(a.value, "charset") != std::string_view::npos;
    }
    const std::string trimmed = Trim(a.value);
    if (const auto it = embedded.find(trimmed); it != embedded.end()) {
        *value = *it->second;
        return true;
    }
    if (a.name == "href" && (tag.name == "a" || tag.name == "area"))
        return true;  // links are text, not loaded
    if (trimmed.starts_with("#"))
        return true;
    return a.name == "src" && IsPixelDataUri(trimmed);
}

// False, the tag cut short, when a value would take the page past maxBytes.
bool WriteTag(std::string_view html, const Tag& tag, const Embedded& embedded, std::size_t maxBytes, std::string* out)
{
    *out += tag.closing ? "</" : "<";
    *out += tag.name;
    if (!tag.closing) {
        std::size_t at = tag.attributes;
        bool selfClosing = false;
        Attribute a;
        while (NextAttribute(html, &at, &selfClosing, &a)) {
            std::string_view value;
            if (!KeptValue(tag, a, embedded, &value))
                continue;
            if (value.size() > maxBytes - std::min(maxBytes, out->size()))
                return false;
            *out += ' ';
            AppendEscaped(a.name, out);
            if (a.hasValue) {
                *out += "=\"";
                AppendEscaped(value, out);
                *out += '"';
            }
        }
        if (tag.selfClosing)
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

// The end of the control word or symbol at rtf[at] == '\\': its name, its number and the
// blank that ends it. \binN is followed by raw bytes, as many as the office suite's reader
// skips: N, or one when N is missing, zero or negative.
std::size_t ControlEnd(std::string_view rtf, std::size_t at)
{
    std::size_t k = at + 1;
    while (k < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[k])))
        ++k;
    if (k == at + 1)
        return std::min(at + 2, rtf.size());
    const bool bin = rtf.substr(at + 1, k - at - 1) == "bin";
    const bool negative = k < rtf.size() && rtf[k] == '-';
    if (negative)
        ++k;
    std::size_t n = 0;
    while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k])) && n < (1u << 30))
        n = n * 10 + static_cast<std::size_t>(rtf[k++] - '0');
    if (k < rtf.size() && rtf[k] == ' ')
        ++k;
    if (!bin)
        return k;
    return std::min(rtf.size(), k + (negative || n == 0 ? 1 : n));
}

bool Cancelled(const PageLimits& limits)
{
    return limits.cancel && limits.cancel->load(std::memory_order_relaxed);
}

// Every step moves on by at least one character and looks back at nothing, so the page is
// made in one pass.
PageResult CleanPage(std::string_view html, const Embedded& embedded, const PageLimits& limits, std::string* page)
{
    std::string out;
    out.reserve(std::min(html.size(), limits.maxBytes));
    std::size_t i = 0;
    bool tagsEnded = false;
    while (i < html.size()) {
        if (Cancelled(limits))
            return PageResult::kCancelled;
        if (out.size() > limits.maxBytes)
            return PageResult::kTooLarge;
        const std::size_t lt = html.find('<', i);
        out.append(html.substr(i, lt == std::string_view::npos ? html.size() - i : lt - i));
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
        if (tag.name == "meta" && !tag.closing && !tag.namesCharset)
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
    CleanPage(html, {}, {}, &page);
    return page;
}

PageResult SafeHtml(std::string_view html, const PageLimits& limits, std::string* page)
{
    return CleanPage(html, {}, limits, page);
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
    std::string head;
    if (const std::string charset = Parameter(Header(*html, "content-type"), "charset"); !charset.empty())
        head = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + EscapeText(charset) + "\">\n";
    if (head.size() > limits.maxBytes)
        return PageResult::kTooLarge;
    PageLimits rest = limits;
    rest.maxBytes -= head.size();
    std::string body;
    const PageResult made = CleanPage(DecodedBody(*html), embedded, rest, &body);
    if (made != PageResult::kMade)
        return made;
    *page = std::move(head);
    page->append(body);
    return PageResult::kMade;
}

std::string XmlSourcePage(std::string_view xml)
{
    std::string charset = "utf-8";
    if (xml.starts_with("<?xml")) {
        const std::string_view declaration = xml.substr(0, xml.find("?>"));
        const std::size_t at = declaration.find("encoding=");
        if (at != std::string_view::npos && at + 10 < declaration.size()) {
            const char quote = declaration[at + 9];
            const std::size_t close = declaration.find(quote, at + 10);
            if (close != std::string_view::npos)
                charset = std::string(declaration.substr(at + 10, close - at - 10));
        }
    }
    return "<!DOCTYPE html>\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
           EscapeText(charset) + "\"></head><body><pre>" + EscapeText(xml) + "</pre></body></html>\n";
}

std::string RtfWithoutFieldInstructions(std::string_view rtf)
{
    std::string out;
    out.reserve(rtf.size());
    std::size_t i = 0;
    // Whether a group opening at at is a field instruction: "{", an optional "\*", then
    // the control word "fldinst".
    const auto isInstruction = [&](std::size_t at) {
        std::size_t k = at + 1;
        const auto skipBlanks = [&] {
            while (k < rtf.size() && (rtf[k] == '\r' || rtf[k] == '\n' || rtf[k] == ' '))
                ++k;
        };
        skipBlanks();
        if (rtf.substr(k, 2) == "\\*") {
            k += 2;
            skipBlanks();
        }
        if (rtf.substr(k, 8) != "\\fldinst")
            return false;
        return k + 8 >= rtf.size() || !std::isalpha(static_cast<unsigned char>(rtf[k + 8]));
    };
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '\\') {
            const std::size_t end = ControlEnd(rtf, i);
            out.append(rtf.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '{' && isInstruction(i)) {
            // Skip the group with everything nested in it.
            int depth = 0;
            while (i < rtf.size()) {
                if (rtf[i] == '\\') {
                    i = ControlEnd(rtf, i);
                    continue;
                }
                if (rtf[i] == '{')
                    ++depth;
                else if (rtf[i] == '}' && --depth == 0) {
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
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
