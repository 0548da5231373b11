/*
 * Packs and unpacks the frame header. Byte 2 holds marker 0x80, key 0x40, the codec in bits 3-5
 * and the size code in bits 0-2. Codes 0-6 index a table of standard sizes. Code 7 adds width and
 * height as little-endian words.
 */
#include "media/packets/VideoFrameHeader.h"

#include "media/packets/ByteOrder.h"

namespace {

struct FrameSize {
    WORD width;
    WORD height;
};

// Indexed by size code; code 7 has no entry.
constexpr FrameSize kSizes[] = {
    {160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {704, 576}, {720, 576},
};

constexpr BYTE kMarker = 0x80;
constexpr BYTE kKey = 0x40;

}  // namespace

bool VideoFrameHeader::SizeOfCode(BYTE code, WORD* width, WORD* height)
{
    if (code >= kExplicitSize)
        return false;
    *width = kSizes[code].width;
    *height = kSizes[code].height;
    return true;
}

BYTE VideoFrameHeader::CodeOfSize(WORD width, WORD height)
{
    // Searches the 7 entries in order and returns the first exact match, or 7 when none matches.
    for (BYTE code = 0; code < kExplicitSize; ++code) {
        if (kSizes[code].width == width && kSizes[code].height == height)
            return code;
    }
    return kExplicitSize;
}

int VideoFrameHeader::Write(BYTE* out) const
{
    out[0] = keySequence;
    out[1] = frameIndex;
    // Key frame 5, codec 1, size code 4 gives 0x80 | 0x40 | 1 << 3 | 4 = 0xCC.
    out[2] = static_cast<BYTE>(kMarker | (keyFrame ? kKey : 0) | ((codecType & 0x07) << 3) | (sizeCode & 0x07));
    if ((sizeCode & 0x07) != kExplicitSize)
        return kShortSize;
    PutLe16(out + 3, width);
    // Width 800 and height 600 are written as 800x592; a height of 599 is written unchanged.
    PutLe16(out + 5, height >= kHeightCapFrom ? kHeightCap : height);
    return kLongSize;
}

bool VideoFrameHeader::Read(const BYTE* frame, int length)
{
    if (!frame || length < kShortSize || (frame[2] & kMarker) == 0)
        return false;
    keySequence = frame[0];
    frameIndex = frame[1];
    keyFrame = (frame[2] & kKey) != 0;
    codecType = (frame[2] >> 3) & 0x07;
    sizeCode = frame[2] & 0x07;
    // The 3-bit mask leaves 0..6 here, so the table lookup always succeeds.
    if (sizeCode != kExplicitSize)
        return SizeOfCode(sizeCode, &width, &height);
    if (length < kLongSize)
        return false;
    width = GetLe16(frame + 3);
    height = GetLe16(frame + 5);
    return true;
}
