#pragma once
// Turns successive pictures of one area into screen records (ScreenFormat.h): a key
// picture first and whenever asked or the size changes, otherwise only the tiles that
// differ from the previous picture. Not thread-safe; the recorder's capture thread owns it.

#include <cstdint>
#include <functional>
#include <vector>

#include "outside/screen/ScreenImage.h"
#include "outside/screen/TileCodec.h"

class CScreenEncoder {
public:
    // One finished record: its id (ScreenRecordId) and bytes (at most 65,535).
    using Emit = std::function<void(std::uint16_t id, const std::uint8_t* data, std::uint16_t length)>;

    // Codes the picture (at most kMaxScreenWidth x kMaxScreenHeight); key forces a key
    // picture. Emits nothing when no tile changed. Returns the number of records emitted.
    int Encode(const ScreenImage& picture, bool key, const Emit& emit);
    // The next picture is a key picture.
    void Reset() { m_previous = ScreenImage{}; }

private:
    bool TileChanged(const ScreenImage& picture, int x, int y, int w, int h) const;
    void BeginRecord(std::uint16_t id, const ScreenImage& picture);
    void FinishRecord(const Emit& emit);

    ScreenImage m_previous;  // empty: no picture yet
    std::uint16_t m_picture = 0;
    std::uint16_t m_part = 0;
    std::uint16_t m_recordId = 0;
    std::uint16_t m_tiles = 0;
    std::vector<std::uint8_t> m_record;
    std::vector<std::uint8_t> m_tile;
    CTileCodec m_codec;
};
