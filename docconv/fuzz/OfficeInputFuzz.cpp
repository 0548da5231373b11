// Documents from outside as the conversion rewrites them for the office suite: web pages,
// web archives, XML, RTF, and the password check of packages and containers. A rewritten
// page keeps no reference the import would load.

#include <cstdint>
#include <string>
#include <string_view>

#include "docconv/OfficeInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string page = qv::doc::SafeHtml(bytes);
    for (const char* loaded : {"<img src=\"file:", "<link ", "<iframe", "<script"}) {
        if (page.find(loaded) != std::string::npos)
            __builtin_trap();
    }
    std::string archived;
    qv::doc::MhtPage(bytes, &archived);
    qv::doc::XmlSourcePage(bytes);
    if (qv::doc::RtfWithoutFieldInstructions(bytes).size() > size)
        __builtin_trap();
    qv::doc::NeedsPassword(bytes);
    return 0;
}
