// Documents from outside as the conversion rewrites them for the office suite: web pages,
// web archives, XML, RTF, and the password check of packages and containers. A rewritten
// page keeps no reference the import would load. The seeds include a page of tags that
// never close and an archive that names its picture many times, which once took time and
// memory without bound.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = qv::doc::SafeHtml(bytes);
    if (page.find("<img src=\"file:") != std::string::npos)
        __builtin_trap();
    for (const char* loaded : {"<link", "<iframe", "<script"}) {
        if (HasElement(page, loaded))
            __builtin_trap();
    }
    // A web archive names its pictures as often as it likes: its page stays within bounds.
    const qv::doc::PageLimits limits{qv::doc::MaxPageBytes(size), nullptr};
    std::string archived;
    if (qv::doc::MhtPage(bytes, limits, &archived) == qv::doc::PageResult::kMade && archived.size() > limits.maxBytes)
        __builtin_trap();
    qv::doc::XmlSourcePage(bytes);
    if (qv::doc::RtfWithoutFieldInstructions(bytes).size() > size)
        __builtin_trap();
    qv::doc::NeedsPassword(bytes);
    return 0;
}
