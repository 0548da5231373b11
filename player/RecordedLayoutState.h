#pragma once
// The layout-state records of a recording, in the five formats older and newer clients
// wrote, turned into the 56-byte layout state the video area applies. Qt-free; the
// record bytes come from a file, so every length is checked before anything is read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

using LayoutState = std::array<BYTE, 56>;

// Fields of the layout state (little-endian).
namespace layout_state {
inline constexpr std::size_t kMode = 0, kContent = 1, kSplitFlag = 8, kKeptWithMode = 9, kSplitDen = 10, kSplitNum = 12,
                             kMembers = 14, kZoomed = 48, kAreaWidth = 50, kAreaHeight = 52;
inline constexpr int kWindows = 17;
inline constexpr BYTE kContentVideo = 2, kContentScreen = 4, kContentScreenToo = 16, kContentStream = 8;
inline constexpr BYTE kNeverSplit = 1;

inline WORD U16(const LayoutState& s, std::size_t at)
{
    return static_cast<WORD>(s[at] | (s[at + 1] << 8));
}
inline void SetU16(LayoutState& s, std::size_t at, WORD v)
{
    s[at] = static_cast<BYTE>(v);
    s[at + 1] = static_cast<BYTE>(v >> 8);
}
inline WORD Member(const LayoutState& s, int k)
{
    return U16(s, kMembers + 2 * static_cast<std::size_t>(k));
}
inline void SetMember(LayoutState& s, int k, WORD v)
{
    SetU16(s, kMembers + 2 * static_cast<std::size_t>(k), v);
}
}  // namespace layout_state

class CRecordedLayoutState {
public:
    // Format versions and their record lengths; 1 = not yet known.
    static constexpr int kUnknown = 1;
    static constexpr std::size_t kCaptionOffset = 56, kCaptionSize = 70;

    int Format() const { return m_format; }
    void SetFormat(int format) { m_format = format; }
    // The record length of a format; 0 for an unknown one.
    static std::size_t RecordLength(int format);
    // Modes of formats 3 to 5 are coded.
    static BYTE DecodeMode(BYTE coded);

    // Converts one record, starting from current. While the format is unknown it is first
    // fixed by the record's length. False (out untouched) when the record does not fit.
    bool Convert(const BYTE* data, std::size_t length, const LayoutState& current, LayoutState& out);
    // Format 6: the caption of window k (NUL-terminated in its 70 bytes, at most 69 kept).
    static std::string Caption(const BYTE* data, std::size_t length, int k);

private:
    int m_format = kUnknown;
};
