#pragma once
// The traditional and simplified forms of Chinese characters (LCMapString with
// LCMAP_TRADITIONAL_CHINESE / LCMAP_SIMPLIFIED_CHINESE for locale 2052), through ICU's
// transliterators. Characters that have no other form, and text in other scripts, pass
// unchanged. Any thread.

#include <string>
#include <string_view>

namespace qv {

std::u16string ToTraditionalChinese(std::u16string_view text);
std::u16string ToSimplifiedChinese(std::u16string_view text);

}  // namespace qv
