#pragma once
// Rebuilds the recorded pictures from screen records (ScreenFormat.h), fed in the order
// they were written. Playback starts at a key picture: records that do not continue what
// has been decoded (a delta after a gap, a part missing) are dropped until the next key
// picture, so a seek never shows tiles over the wrong picture. Every length and count is
// checked; a malformed record is dropped whole. Not thread-safe.

#include <cstdint>

#include "outside/screen/ScreenImage.h"
#include "outside/screen/TileCodec.h"

class CScreenDecoder {
public:
    // Feeds one record; true when the picture changed (its size or any pixel written).
    bool PlayData(std::uint16_t id, const void* data, std::uint16_t length);
    // The current picture (X bytes 0xFF); empty until the first key picture.
    const ScreenImage& Picture() const { return m_picture; }
    // Forgets the picture; playback starts again at the next key picture (after a seek).
    void Reset();
    // Records dropped so far, malformed or out of sequence.
    std::uint32_t Dropped() const { return m_dropped; }

private:
    bool Drop();

    ScreenImage m_picture;
    bool m_synced = false;  // the picture is whole up to m_pictureNo / m_part
    std::uint16_t m_pictureNo = 0;
    std::uint16_t m_part = 0;
    std::uint32_t m_dropped = 0;
    CTileCodec m_codec;
};
