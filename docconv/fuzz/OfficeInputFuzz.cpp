// Documents from outside as the conversion rewrites them for the office suite: web pages,
// web archives, XML, RTF, and the password check of packages and containers. A rewritten
// page keeps nothing a reader would load: it is read back as an HTML5 tokenizer reads it,
// and as the office suite's reader, which also parts names at control bytes; a rewritten
// RTF text is read back as the office suite's RTF reader reads it (numbers into 32 bits,
// \bin's raw bytes) and holds no field instruction. The seeds include a page of tags that
// never close and an archive that names its picture many times, which once took time and
// memory without bound, and pages that hid references behind separators other readers
// take (a vertical tab, a stray '='), in a charset that is no ASCII (UTF-7), in a later
// srcset candidate, or behind a control word before an RTF field instruction, an RTF field
// behind a \bin whose number the suite reads as 0, and "file:" where no reader loads it (an
// attribute of that name, alt text, a srcset read as one anchor).

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "docconv/OfficeInput.h"

namespace {

// Readers take names and schemes in any case (the C locale's: ASCII letters only).
char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string LowerText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        out += Lower(c);
    return out;
}

// Where the next element of that name starts in the page, from `from`: its name ends where
// a tag name ends (<iframer is another element); npos when there is none.
std::size_t FindElement(std::string_view page, std::string_view open, std::size_t from = 0)
{
    for (std::size_t at = page.find(open, from); at != std::string_view::npos; at = page.find(open, at + 1)) {
        const std::size_t next = at + open.size();
        if (next == page.size() || std::string_view(" \t\n\r\f/>").find(page[next]) != std::string_view::npos)
            return at;
    }
    return std::string_view::npos;
}

bool HasElement(std::string_view page, std::string_view open)
{
    return FindElement(page, open) != std::string_view::npos;
}

// An HTML5 tokenizer's view of the page's start tags, or the office suite's (control bytes
// are separators too). Each attribute's value is decoded as the reader decodes it.
class TagReader {
public:
    TagReader(std::string_view page, bool controlSeparates) : m_page(page), m_controlSeparates(controlSeparates) {}

    // Calls visit(tag, name, value) for every attribute; false when visit returned false.
    template <typename Visit>
    bool ForEachAttribute(Visit visit)
    {
        std::size_t i = 0;
        while ((i = m_page.find('<', i)) != std::string_view::npos) {
            ++i;
            if (m_page.substr(i, 3) == "!--") {
                const std::size_t close = m_page.find("-->", i + 3);
                i = close == std::string_view::npos ? m_page.size() : close + 3;
                continue;
            }
            if (i < m_page.size() && (m_page[i] == '!' || m_page[i] == '?' || m_page[i] == '/')) {
                const std::size_t close = m_page.find('>', i);
                i = close == std::string_view::npos ? m_page.size() : close + 1;
                continue;
            }
            if (i >= m_page.size() || !std::isalpha(static_cast<unsigned char>(m_page[i])))
                continue;
            const std::size_t nameStart = i;
            while (i < m_page.size() && !Separates(m_page[i]) && m_page[i] != '/' && m_page[i] != '>')
                ++i;
            const std::string tag = LowerText(m_page.substr(nameStart, i - nameStart));
            if (!ReadAttributes(tag, &i, visit))
                return false;
        }
        return true;
    }

private:
    bool Separates(char c) const
    {
        const auto u = static_cast<unsigned char>(c);
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
               (m_controlSeparates && (u < 0x20 || u == 0x7F));
    }

    template <typename Visit>
    bool ReadAttributes(const std::string& tag, std::size_t* at, Visit visit)
    {
        std::size_t i = *at;
        for (;;) {
            while (i < m_page.size() && (Separates(m_page[i]) || m_page[i] == '/'))
                ++i;
            if (i >= m_page.size() || m_page[i] == '>')
                break;
            const std::size_t nameStart = i++;  // a first '=' belongs to the name
            while (i < m_page.size() && !Separates(m_page[i]) && m_page[i] != '/' && m_page[i] != '>' &&
                   m_page[i] != '=')
                ++i;
            const std::string name = LowerText(m_page.substr(nameStart, i - nameStart));
            while (i < m_page.size() && Separates(m_page[i]))
                ++i;
            std::string_view value;
            if (i < m_page.size() && m_page[i] == '=') {
                ++i;
                while (i < m_page.size() && Separates(m_page[i]))
                    ++i;
                if (i < m_page.size() && (m_page[i] == '"' || m_page[i] == '\'')) {
                    const std::size_t close = m_page.find(m_page[i], i + 1);
                    const std::size_t end = close == std::string_view::npos ? m_page.size() : close;
                    value = m_page.substr(i + 1, end - i - 1);
                    i = end + 1;
                } else {
                    const std::size_t start = i;
                    while (i < m_page.size() && !Separates(m_page[i]) && m_page[i] != '>')
                        ++i;
                    value = m_page.substr(start, i - start);
                }
            }
            if (!visit(tag, name, Decoded(value)))
                return false;
        }
        *at = std::min(i + 1, m_page.size());
        return true;
    }

    // Character references, numeric and the named ones that make a URL.
    static std::string Decoded(std::string_view value)
    {
        static const std::pair<const char*, char> kNamed[] = {
            {"amp", '&'},      {"lt", '<'},    {"gt", '>'},     {"quot", '"'}, {"apos", '\''}, {"colon", ':'},
            {"sol", '/'},      {"bsol", '\\'}, {"period", '.'}, {"lpar", '('}, {"rpar", ')'},  {"tab", '\t'},
            {"newline", '\n'}, {"num", '#'},   {"commat", '@'}, {"nbsp", ' '}};
        std::string out;
        for (std::size_t i = 0; i < value.size();) {
            if (value[i] == '&' && i + 1 < value.size() && value[i + 1] == '#') {
                std::size_t k = i + 2;
                const bool hex = k < value.size() && Lower(value[k]) == 'x';
                k += hex ? 1 : 0;
                std::uint32_t code = 0;
                const std::size_t digits = k;
                while (k < value.size() && (hex ? std::isxdigit(static_cast<unsigned char>(value[k]))
                                                : std::isdigit(static_cast<unsigned char>(value[k])))) {
                    const char d = Lower(value[k++]);
                    code = std::min<std::uint32_t>(
                        0x110000,
                        code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10));
                }
                if (k > digits) {
                    out += code < 0x80 ? static_cast<char>(code) : '?';
                    i = k < value.size() && value[k] == ';' ? k + 1 : k;
                    continue;
                }
            } else if (value[i] == '&') {
                bool named = false;
                for (const auto& [entity, c] : kNamed) {
                    const std::string_view n(entity);
                    if (LowerText(value.substr(i + 1, n.size())) == n) {
                        out += c;
                        i += 1 + n.size() + (i + 1 + n.size() < value.size() && value[i + 1 + n.size()] == ';');
                        named = true;
                        break;
                    }
                }
                if (named)
                    continue;
            }
            out += value[i++];
        }
        return out;
    }

    std::string_view m_page;
    bool m_controlSeparates;
};

// Whether a URL stays inside the page: an anchor, nothing, or a picture of pixels carried in
// it. Leading and trailing blanks and control bytes go, tabs and line breaks inside too, as
// URL parsers take them.
bool StaysInside(std::string_view url)
{
    std::string u;
    for (char c : url) {
        if (c != '\t' && c != '\n' && c != '\r')
            u += Lower(c);
    }
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!u.empty() && blank(u.front()))
        u.erase(0, 1);
    while (!u.empty() && blank(u.back()))
        u.pop_back();
    if (u.empty() || u.front() == '#')
        return true;
    for (const char* type :
         {"data:image/png", "data:image/jpeg", "data:image/jpg", "data:image/gif", "data:image/bmp"}) {
        const std::string_view t(type);
        if (u.starts_with(t) && u.size() > t.size() && (u[t.size()] == ';' || u[t.size()] == ','))
            return true;
    }
    return false;
}

// A srcset's candidates as HTML5 splits them: a URL runs to the next blank (a comma that
// ends it is no part of it), descriptors to the next comma.
bool SrcsetStaysInside(std::string_view set)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    std::size_t i = 0;
    while (i < set.size()) {
        while (i < set.size() && (blank(set[i]) || set[i] == ','))
            ++i;
        if (i >= set.size())
            break;
        const std::size_t start = i;
        while (i < set.size() && !blank(set[i]))
            ++i;
        std::string_view url = set.substr(start, i - start);
        const bool commaEnded = url.ends_with(',');
        while (url.ends_with(','))
            url.remove_suffix(1);
        if (!StaysInside(url))
            return false;
        if (!commaEnded) {
            int depth = 0;
            while (i < set.size() && (depth > 0 || set[i] != ',')) {
                depth += set[i] == '(' ? 1 : set[i] == ')' ? -1 : 0;
                ++i;
            }
        }
    }
    return true;
}

bool CssLoads(std::string_view css)
{
    const std::string lower = LowerText(css);
    for (const char* word : {"url(", "image", "import", "\\"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// Attributes whose value a reader loads, on whatever element.
bool IsLoaded(const std::string& name)
{
    static const char* const kNames[] = {"src",     "href",     "background", "lowsrc",  "dynsrc",
                                         "poster",  "data",     "codebase",   "archive", "longdesc",
                                         "usemap",  "action",   "cite",       "classid", "formaction",
                                         "profile", "manifest", "xlink:href", "srcdoc",  "code"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return name == n; });
}

// Whether a reader of the page would load anything outside it.
bool LoadsOutside(std::string_view page)
{
    for (const char* loaded : {"<link", "<iframe", "<script", "<frame", "<object", "<embed", "<applet", "<base"}) {
        if (HasElement(page, loaded))
            return true;
    }
    // A style sheet runs from its tag to the end of the element (or of the page).
    const std::string lower = LowerText(page);
    for (std::size_t at = FindElement(lower, "<style"); at != std::string::npos;
         at = FindElement(lower, "<style", at + 1)) {
        const std::size_t close = FindElement(lower, "</style", at);
        if (CssLoads(std::string_view(lower).substr(at, close == std::string::npos ? lower.size() - at : close - at)))
            return true;
    }
    for (const bool controlSeparates : {false, true}) {
        const bool inside =
            TagReader(page, controlSeparates)
                .ForEachAttribute([](const std::string& tag, const std::string& name, const std::string& value) {
                    if (name == "style")
                        return !CssLoads(value);
                    if (name == "srcset")
                        return SrcsetStaysInside(value);
                    if (tag == "meta" && name == "content")
                        return LowerText(value).find("url") == std::string::npos;
                    return !IsLoaded(name) || StaysInside(value);
                });
        if (!inside)
            return true;
    }
    return false;
}

// Whether the office suite's RTF reader meets a field instruction in the text: control
// words of letters, numbers of an optional '-' and digits read into 32 bits (0 past them),
// and \binN followed by N raw bytes when N > 0.
bool ReadsFieldInstruction(std::string_view rtf)
{
    std::size_t i = 0;
    while ((i = rtf.find('\\', i)) != std::string_view::npos) {
        std::size_t k = i + 1;
        while (k < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[k])))
            ++k;
        if (k == i + 1) {
            i += 2;
            continue;
        }
        const std::string word = LowerText(rtf.substr(i + 1, k - i - 1));
        if (word == "fldinst")
            return true;
        const bool negative = k < rtf.size() && rtf[k] == '-';
        k += negative ? 1 : 0;
        std::uint64_t n = 0;
        bool overflow = false;
        while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) {
            n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(rtf[k++] - '0'), 1ull << 40);
            overflow = overflow || n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
        }
        if (k < rtf.size() && rtf[k] == ' ')
            ++k;
        if (word == "bin" && !negative && !overflow && n > 0)
            k = n > rtf.size() - k ? rtf.size() : k + static_cast<std::size_t>(n);
        i = k;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (LoadsOutside(qv::doc::SafeHtml(bytes)))
        __builtin_trap();
    // A web archive names its pictures as often as it likes: its page stays within bounds.
    const qv::doc::PageLimits limits{qv::doc::MaxPageBytes(size), nullptr};
    std::string page;
    if (qv::doc::MhtPage(bytes, limits, &page) == qv::doc::PageResult::kMade &&
        (page.size() > limits.maxBytes || LoadsOutside(page)))
        __builtin_trap();
    page.clear();
    if (qv::doc::XmlSourcePage(bytes, limits, &page) == qv::doc::PageResult::kMade &&
        (page.size() > limits.maxBytes || LoadsOutside(page)))
        __builtin_trap();
    if (const auto rtf = qv::doc::RtfWithoutFieldInstructions(bytes);
        rtf && (rtf->size() > size || ReadsFieldInstruction(*rtf)))
        __builtin_trap();
    qv::doc::NeedsPassword(bytes);
    return 0;
}
