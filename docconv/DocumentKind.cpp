#include "docconv/DocumentKind.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

namespace qv::doc {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint32_t Le32(std::string_view s, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The head as the characters a reader of UTF-16 or UTF-32 takes it for (told by its
// byte-order mark, or by the zero bytes beside its first character), each character past
// ASCII as one byte 0x80; other heads as they stand, a UTF-8 byte-order mark dropped.
// *wide tells which.
std::string AsciiView(std::string_view head, bool* wide)
{
    *wide = true;
    std::size_t unit = 1;
    bool big = false;
    std::size_t start = 0;
    const auto starts = [&](std::string_view mark) { return head.starts_with(mark); };
    if (starts(std::string_view("\0\0\xFE\xFF", 4)) || starts(std::string_view("\xFF\xFE\0\0", 4))) {
        unit = 4;
        big = head[0] == '\0';
        start = 4;
    } else if (starts("\xFE\xFF") || starts("\xFF\xFE")) {
        unit = 2;
        big = head[0] == '\xFE';
        start = 2;
    } else if (head.size() >= 4 && head.substr(1, 3) == std::string_view("\0\0\0", 3) && head[0] != '\0') {
        unit = 4;
    } else if (head.size() >= 4 && head.substr(0, 3) == std::string_view("\0\0\0", 3) && head[3] != '\0') {
        unit = 4;
        big = true;
    } else if (head.size() >= 2 && head[1] == '\0' && head[0] != '\0') {
        unit = 2;
    } else if (head.size() >= 2 && head[0] == '\0' && head[1] != '\0') {
        unit = 2;
        big = true;
    } else {
        *wide = false;
        return std::string(head.starts_with("\xEF\xBB\xBF") ? head.substr(3) : head);
    }
    std::string out;
    for (std::size_t at = start; at + unit <= head.size(); at += unit) {
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < unit; ++i)
            code = (code << 8) | static_cast<unsigned char>(head[at + (big ? i : unit - 1 - i)]);
        out += code < 0x80 ? static_cast<char>(code) : '\x80';
    }
    return out;
}

// The elements a web page may begin with, as the suite's web import knows them.
bool IsHtmlElement(std::string_view name)
{
    static const char* const kNames[] = {
        "a",        "abbr",     "address", "applet",    "area",       "article",  "aside",    "b",       "base",
        "basefont", "bdo",      "big",     "blink",     "blockquote", "body",     "br",       "button",  "caption",
        "center",   "cite",     "code",    "col",       "colgroup",   "dd",       "del",      "dfn",     "dir",
        "div",      "dl",       "dt",      "em",        "embed",      "fieldset", "font",     "footer",  "form",
        "frame",    "frameset", "h1",      "h2",        "h3",         "h4",       "h5",       "h6",      "head",
        "header",   "hr",       "html",    "i",         "iframe",     "img",      "input",    "ins",     "kbd",
        "label",    "legend",   "li",      "link",      "listing",    "main",     "map",      "marquee", "menu",
        "meta",     "multicol", "nav",     "nobr",      "noembed",    "noframes", "noscript", "object",  "ol",
        "option",   "p",        "param",   "plaintext", "pre",        "q",        "s",        "samp",    "script",
        "section",  "select",   "small",   "span",      "strike",     "strong",   "style",    "sub",     "sup",
        "table",    "tbody",    "td",      "textarea",  "tfoot",      "th",       "thead",    "title",   "tr",
        "tt",       "u",        "ul",      "var",       "wbr",        "xmp"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// Markup is a web page when it names itself one (an html element or document type
// anywhere in the head, as XHTML does after its declaration) or when its first element is
// one of HTML's; else it is XML.
bool IsHtml(std::string_view markup)
{
    std::string lower(markup);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    if (lower.find("<html") != std::string::npos || lower.find("<!doctype html") != std::string::npos)
        return true;
    std::size_t at = 0;
    while (at < lower.size()) {
        at = lower.find('<', at);
        if (at == std::string::npos)
            return false;
        if (lower.compare(at, 4, "<!--") == 0) {
            const std::size_t close = lower.find("-->", at + 4);
            at = close == std::string::npos ? lower.size() : close + 3;
            continue;
        }
        if (lower.compare(at, 2, "<?") == 0 || lower.compare(at, 2, "<!") == 0) {
            const std::size_t close = lower.find('>', at);
            at = close == std::string::npos ? lower.size() : close + 1;
            continue;
        }
        std::size_t end = at + 1;
        while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) != 0))
            ++end;
        return IsHtmlElement(std::string_view(lower).substr(at + 1, end - at - 1));
    }
    return false;
}

bool IsPicture(std::string_view h)
{
    if (h.starts_with("\x89PNG") || h.starts_with("\xFF\xD8\xFF") || h.starts_with("GIF8") ||
        h.starts_with(std::string_view("II*\0", 4)) || h.starts_with(std::string_view("MM\0*", 4)))
        return true;
    if (h.size() >= 12 && h.starts_with("RIFF") && h.substr(8, 4) == "WEBP")
        return true;
    // A bitmap's file header is followed by the size of its info header, one of a few.
    if (h.size() >= 18 && h.starts_with("BM")) {
        const std::uint32_t info = Le32(h, 14);
        return info == 12 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 || info == 124;
    }
    return false;
}

bool IsMetafile(std::string_view h)
{
    if (h.starts_with("\xD7\xCD\xC6\x9A"))
        return true;  // placeable WMF
    if (h.starts_with(std::string_view("\x01\0\x09\0\0\x03", 6)) ||
        h.starts_with(std::string_view("\x02\0\x09\0\0\x03", 6)))
        return true;
    return h.size() >= 44 && Le32(h, 0) == 1 && h.substr(40, 4) == " EMF";
}

}  // namespace

DocumentKind KindOf(std::string_view head)
{
    const std::string_view h = head.substr(0, kKindHeadBytes);
    if (h.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return DocumentKind::kOle2;
    if (h.starts_with("PK\x03\x04") || h.starts_with("PK\x05\x06") || h.starts_with("PK\x07\x08"))
        return DocumentKind::kZip;
    if (IsPicture(h))
        return DocumentKind::kPicture;
    if (IsMetafile(h))
        return DocumentKind::kMetafile;
    // "<?xm" in EBCDIC, which XML readers also take.
    if (h.starts_with("\x4C\x6F\xA7\x94"))
        return DocumentKind::kXml;
    bool wide = false;
    const std::string text = AsciiView(h, &wide);
    std::string_view t = text;
    while (!t.empty() && IsBlank(t.front()))
        t.remove_prefix(1);
    // RTF is read byte by byte: in UTF-16 it is none.
    if (!wide && t.starts_with("{\\"))
        return DocumentKind::kRtf;
    if (t.starts_with('<'))
        return IsHtml(t) ? DocumentKind::kHtml : DocumentKind::kXml;
    if (h.substr(0, 1024).find("%PDF-") != std::string_view::npos)
        return DocumentKind::kPdf;
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && !IsBlank(c)) || u == 0x7F;
    });
    return control ? DocumentKind::kOther : DocumentKind::kText;
}

}  // namespace qv::doc
