/*
 * Turns a picture into records tile by tile. Each 64 x 64 tile is compared with m_previous, a
 * check skipped for key pictures. Changed tiles are coded into m_tile and appended to m_record.
 * BeginRecord writes a record's header, and FinishRecord patches in the tile count and emits it.
 * The first coded tile opens the picture's first record and advances the picture number; a tile
 * that would overflow the current record first closes it and opens a further part.
 */
#include "outside/screen/ScreenEncoder.h"

#include <algorithm>
#include <cstring>

#include "platform/LittleEndian.h"

int CScreenEncoder::Encode(const ScreenImage& picture, bool key, const Emit& emit)
{
    // An empty or oversized picture emits nothing and leaves m_previous unchanged.
    if (picture.Empty() || picture.width > kMaxScreenWidth || picture.height > kMaxScreenHeight ||
        static_cast<long long>(picture.width) * picture.height > kMaxScreenPixels)
        return 0;
    // A size change forces a key picture because the old tiles cannot be compared; an empty
    // m_previous after Reset counts as a change, so TileChanged never reads it.
    key = key || m_previous.width != picture.width || m_previous.height != picture.height;
    int records = 0;
    // Wraps emit so that records can be counted for the return value.
    const Emit counted = [&](std::uint16_t id, const std::uint8_t* data, std::uint16_t length) {
        ++records;
        emit(id, data, length);
    };
    bool started = false;
    for (int y = 0; y < picture.height; y += kScreenTileSize) {
        const int h = std::min(kScreenTileSize, picture.height - y);
        for (int x = 0; x < picture.width; x += kScreenTileSize) {
            const int w = std::min(kScreenTileSize, picture.width - x);
            if (!key && !TileChanged(picture, x, y, w, h))
                continue;
            const ScreenTileCoding coding = m_codec.Encode(picture, x, y, w, h, m_tile);
            // The picture number advances only once a tile is coded, so a picture with no changed
            // tile emits nothing and uses no number.
            if (!started) {
                ++m_picture;
                m_part = 0;
                BeginRecord(key ? kScreenRecordKey : kScreenRecordDelta, picture);
                started = true;
            } else if (m_record.size() + kScreenTileHead + m_tile.size() > kMaxScreenRecord) {
                FinishRecord(counted);
                ++m_part;
                BeginRecord(kScreenRecordMore, picture);
            }
            qv::AppendLe16(m_record, static_cast<std::uint16_t>(x / kScreenTileSize));
            qv::AppendLe16(m_record, static_cast<std::uint16_t>(y / kScreenTileSize));
            m_record.push_back(coding);
            qv::AppendLe16(m_record, static_cast<std::uint16_t>(m_tile.size()));
            m_record.insert(m_record.end(), m_tile.begin(), m_tile.end());
            ++m_tiles;
        }
    }
    if (started)
        FinishRecord(counted);
    // Kept even when nothing changed, so the next picture is compared against this one.
    m_previous = picture;
    return records;
}

bool CScreenEncoder::TileChanged(const ScreenImage& picture, int x, int y, int w, int h) const
{
    // Four bytes per BGRX pixel; only the tile's own columns are compared in each row.
    const std::size_t bytes = static_cast<std::size_t>(w) * 4;
    const std::size_t offset = static_cast<std::size_t>(x) * 4;
    for (int row = y; row < y + h; ++row)
        if (std::memcmp(picture.Row(row) + offset, m_previous.Row(row) + offset, bytes) != 0)
            return true;
    return false;
}

void CScreenEncoder::BeginRecord(std::uint16_t id, const ScreenImage& picture)
{
    m_recordId = id;
    m_tiles = 0;
    m_record.clear();
    m_record.push_back(kScreenFormatVersion);
    qv::AppendLe16(m_record, static_cast<std::uint16_t>(picture.width));
    qv::AppendLe16(m_record, static_cast<std::uint16_t>(picture.height));
    qv::AppendLe16(m_record, m_picture);
    qv::AppendLe16(m_record, m_part);
    qv::AppendLe16(m_record, 0);  // the tile count, set when the record is finished
}

void CScreenEncoder::FinishRecord(const Emit& emit)
{
    // The tile count is the last field of the header, at offset 9 of its 11 bytes.
    qv::PutLe16(m_record.data() + kScreenRecordHead - 2, m_tiles);
    emit(m_recordId, m_record.data(), static_cast<std::uint16_t>(m_record.size()));
}
