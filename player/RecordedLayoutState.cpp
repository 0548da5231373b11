/*
 * Converts layout-state records of formats 2 to 6 into the 56-byte layout state, using length
 * checks and per-format byte copies. Convert fixes the format from the first record whose length
 * matches one of the known lengths. After that, each record must have exactly that length. Formats
 * 3 to 5 keep those bytes of the current state that they do not carry. Caption reads the fixed
 * 70-byte slot that each window has after the state in format 6.
 */
#include "player/RecordedLayoutState.h"

#include <cstring>

namespace {

using namespace layout_state;

// Does no bounds check of its own. Every call copies a range that fits the 56-byte state and a
// record whose length Convert has already checked.
void CopyBytes(LayoutState& out, std::size_t to, const BYTE* data, std::size_t from, std::size_t n)
{
    std::memcpy(out.data() + to, data + from, n);
}

}  // namespace

std::size_t CRecordedLayoutState::RecordLength(int format)
{
    switch (format) {
    case 2: return 56;
    case 3: return 60;
    case 4: return 144;
    case 5: return 1264;
    case 6: return 1248;
    default: return 0;
    }
}

BYTE CRecordedLayoutState::DecodeMode(BYTE coded)
{
    if (coded == 1)
        return 11;
    if (coded >= 2 && coded <= 11)
        return static_cast<BYTE>(coded - 1);
    return 0;
}

bool CRecordedLayoutState::Convert(const BYTE* data, std::size_t length, const LayoutState& current, LayoutState& out)
{
    if (data == nullptr)
        return false;
    if (m_format == kUnknown) {
        // The five lengths all differ, so at most one format matches, even though the loop has no
        // break.
        for (int format = 2; format <= 6; ++format)
            if (RecordLength(format) == length)
                m_format = format;
        if (m_format == kUnknown)
            return false;
    }
    // Also rejects a format set through SetFormat that has no length, such as 7.
    if (RecordLength(m_format) == 0 || length != RecordLength(m_format))
        return false;
    LayoutState s = current;
    switch (m_format) {
    case 2:
    // Both formats start with the state as it is. In format 6 the bytes after the first 56 are the
    // window captions that Caption reads.
    case 6: CopyBytes(s, 0, data, 0, s.size()); break;
    case 3:
        s[kMode] = DecodeMode(data[0]);
        s[kContent] = data[1];
        CopyBytes(s, 4, data, 4, 5);     // 4-7 and the split flag
        CopyBytes(s, 10, data, 10, 44);  // split, members, zoomed, area size
        break;
    case 4:
    case 5:
        // Here the mode and content sit at bytes 1 and 3. The split fields start at record byte 10
        // and only 16 members are carried. The zoomed member and area size come from byte 128, and
        // 128 + 6 fits in 144.
        s[kMode] = DecodeMode(data[1]);
        s[kContent] = data[3];
        CopyBytes(s, 4, data, 4, 5);
        CopyBytes(s, kSplitDen, data, 10, 4);
        CopyBytes(s, kMembers, data, 14, 32);  // the 17th member stays
        CopyBytes(s, kZoomed, data, 128, 6);
        break;
    default: return false;
    }
    out = s;
    return true;
}

std::string CRecordedLayoutState::Caption(const BYTE* data, std::size_t length, int k)
{
    // For example, k = 2 gives at = 56 + 140 = 196, which needs length ≥ 266. A negative k is
    // rejected before at is used.
    const std::size_t at = kCaptionOffset + kCaptionSize * static_cast<std::size_t>(k);
    if (data == nullptr || k < 0 || k >= kWindows || at + kCaptionSize > length)
        return {};
    const char* text = reinterpret_cast<const char*>(data + at);
    // At most 69 bytes are taken, so a slot with no NUL still ends inside its 70 bytes.
    return std::string(text, strnlen(text, kCaptionSize - 1));
}
