// Documents from outside as the conversion rewrites them for the office suite: web pages,
// web archives, XML, RTF, and the password check of packages and containers. A rewritten
// page keeps no reference the import would load. The seeds include a page of tags that
// never close and an archive that names its picture many times, which once took time and
// memory without bound, and pages that hid references behind separators other readers take
// (a vertical tab, a stray '='), in a charset that is no ASCII (UTF-7), in a later srcset
// candidate, or behind a control word before an RTF field instruction.

#include <cstdint>
#include <string>
#include <string_view>

#include "docconv/OfficeInput.h"

namespace {

// An element of that name in the page: its name ends where a tag name ends (<iframer is
// another element).
bool HasElement(std::string_view page, std::string_view open)
{
    for (std::size_t at = page.find(open); at != std::string_view::npos; at = page.find(open, at + 1)) {
        const std::size_t next = at + open.size();
        if (next == page.size() || std::string_view(" \t\n\r\f/>").find(page[next]) != std::string_view::npos)
            return true;
    }
    return false;
}

// Whether a tag the cleaner wrote holds a byte that readers take differently (a control
// byte, which one reads as a separator and another as part of a name) or a file URL.
bool HasAmbiguousTag(std::string_view page)
{
    for (std::size_t lt = page.find('<'); lt != std::string_view::npos; lt = page.find('<', lt + 1)) {
        const std::size_t gt = page.find('>', lt);
        const std::string_view tag = page.substr(lt, gt == std::string_view::npos ? page.size() - lt : gt - lt);
        for (char c : tag) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') || u == 0x7F)
                return true;
        }
        if (tag.find("file:") != std::string_view::npos)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = qv::doc::SafeHtml(bytes);
    if (page.find("<img src=\"file:") != std::string::npos || HasAmbiguousTag(page))
        __builtin_trap();
    for (const char* loaded : {"<link", "<iframe", "<script"}) {
        if (HasElement(page, loaded))
            __builtin_trap();
    }
    // A web archive names its pictures as often as it likes: its page stays within bounds.
    const qv::doc::PageLimits limits{qv::doc::MaxPageBytes(size), nullptr};
    std::string archived;
    if (qv::doc::MhtPage(bytes, limits, &archived) == qv::doc::PageResult::kMade &&
        (archived.size() > limits.maxBytes || HasAmbiguousTag(archived)))
        __builtin_trap();
    qv::doc::XmlSourcePage(bytes);
    if (qv::doc::RtfWithoutFieldInstructions(bytes).size() > size)
        __builtin_trap();
    qv::doc::NeedsPassword(bytes);
    return 0;
}
