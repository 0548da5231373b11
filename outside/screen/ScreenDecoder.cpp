/*
 * Checks one screen record and applies it to the held picture in two passes. First it walks every
 * tile header to prove the lengths and tile positions fit the record. Then it checks the record id
 * against the sequence state (m_synced, m_pictureNo, m_part). Only after both checks does it hand
 * each tile to the codec. Every rejected record goes through Drop, and Reset makes the decoder
 * wait for a key record again.
 */
#include "outside/screen/ScreenDecoder.h"

#include <algorithm>
#include <cstring>

#include "outside/screen/ScreenFormat.h"
#include "platform/LittleEndian.h"

void CScreenDecoder::Reset()
{
    m_picture = ScreenImage{};
    m_synced = false;
}

// Counts the rejection and returns false, so a rejected record always reports no change.
bool CScreenDecoder::Drop()
{
    ++m_dropped;
    return false;
}

bool CScreenDecoder::PlayData(std::uint16_t id, const void* data, std::uint16_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes == nullptr || length < kScreenRecordHead || bytes[0] != kScreenFormatVersion)
        return Drop();
    const int width = qv::GetLe16(bytes + 1);
    const int height = qv::GetLe16(bytes + 3);
    const std::uint16_t pictureNo = qv::GetLe16(bytes + 5);
    const std::uint16_t part = qv::GetLe16(bytes + 7);
    const std::uint16_t tiles = qv::GetLe16(bytes + 9);
    if (width == 0 || height == 0 || width > kMaxScreenWidth || height > kMaxScreenHeight ||
        static_cast<long long>(width) * height > kMaxScreenPixels)
        return Drop();
    // The tile grid is rounded up: a width of 100 gives (100 + 63) / 64 = 2 columns.
    const int columns = (width + kScreenTileSize - 1) / kScreenTileSize;
    const int rows = (height + kScreenTileSize - 1) / kScreenTileSize;

    // The whole record is walked before anything is applied.
    std::size_t at = kScreenRecordHead;
    for (std::uint16_t i = 0; i < tiles; ++i) {
        // at never passes length here, so length - at cannot wrap; a tile header or body running
        // past the end drops the whole record.
        if (length - at < kScreenTileHead)
            return Drop();
        const std::uint16_t tileLength = qv::GetLe16(bytes + at + 5);
        if (qv::GetLe16(bytes + at) >= columns || qv::GetLe16(bytes + at + 2) >= rows ||
            length - at - kScreenTileHead < tileLength)
            return Drop();
        at += kScreenTileHead + tileLength;
    }
    // Bytes left after the last counted tile make the record malformed too.
    if (at != length)
        return Drop();

    const bool sameSize = m_picture.width == width && m_picture.height == height;
    bool changed = false;
    switch (id) {
    case kScreenRecordKey:
        if (part != 0)
            return Drop();
        // A key record of the same size keeps the old pixels and its tiles are written over them;
        // a new size starts black with every X byte 0xFF.
        if (!sameSize) {
            m_picture.Resize(width, height);
            std::fill(m_picture.bgrx.begin(), m_picture.bgrx.end(), 0);
            for (std::size_t p = 3; p < m_picture.bgrx.size(); p += 4)
                m_picture.bgrx[p] = 0xFF;
            changed = true;
        }
        break;
    case kScreenRecordDelta:
        // A delta must carry the next picture number (65,535 wraps to 0) at the same size; any
        // break clears m_synced, so every record is dropped until a key record.
        if (!m_synced || !sameSize || part != 0 || pictureNo != static_cast<std::uint16_t>(m_pictureNo + 1)) {
            m_synced = false;
            return Drop();
        }
        break;
    case kScreenRecordMore:
        if (!m_synced || !sameSize || pictureNo != m_pictureNo || part != static_cast<std::uint16_t>(m_part + 1)) {
            m_synced = false;
            return Drop();
        }
        break;
    default: return Drop();
    }
    // Sequence state is committed only after all checks pass, so a rejected record leaves
    // m_pictureNo and m_part as they were.
    m_synced = true;
    m_pictureNo = pictureNo;
    m_part = part;

    at = kScreenRecordHead;
    for (std::uint16_t i = 0; i < tiles; ++i) {
        const int column = qv::GetLe16(bytes + at);
        const int row = qv::GetLe16(bytes + at + 2);
        const auto coding = static_cast<ScreenTileCoding>(bytes[at + 4]);
        const std::uint16_t tileLength = qv::GetLe16(bytes + at + 5);
        at += kScreenTileHead;
        // Edge tiles are clipped: with width 100, column 1 starts at x = 64 and is min(64, 100 -
        // 64) = 36 pixels wide.
        const int x = column * kScreenTileSize;
        const int y = row * kScreenTileSize;
        // A tile that does not decode keeps what was there before.
        if (m_codec.Decode(coding, bytes + at, tileLength, m_picture, x, y, std::min(kScreenTileSize, width - x),
                           std::min(kScreenTileSize, height - y)))
            changed = true;
        at += tileLength;
    }
    return changed;
}
