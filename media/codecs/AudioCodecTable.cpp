/*
 * Holds the fixed codec rows and answers lookups by id. It also counts the enabled rows and
 * returns the id and name of the n-th enabled one.
 */
#include "media/codecs/AudioCodecTable.h"

#include <cstring>

namespace {

// The display names are the ones users know from the codec list, whatever the coder.
const AUDIO_CODEC_INFO kTable[AUDIO_CODEC_TABLE_ROWS] = {
    {1, 0, AUDIO_CODEC_CLASS_RAW, 250000, 16000, "16K RAW,250 kbps"},
    {8, 1, AUDIO_CODEC_CLASS_AMRWB, 6600, 16000, "G723.1,6 kbps"},
    {9, 1, AUDIO_CODEC_CLASS_AMRWB, 12650, 16000, "G728,16 kbps"},
    {6, 1, AUDIO_CODEC_CLASS_G7221, 24000, 16000, "G722.1,24 kbps"},
    {7, 1, AUDIO_CODEC_CLASS_G7221, 32000, 16000, "AAC,32 kbps"},
};

}  // namespace

const AUDIO_CODEC_INFO* AudioCodecTable()
{
    return kTable;
}

const AUDIO_CODEC_INFO* FindAudioCodec(BYTE id)
{
    // The search is linear and returns the first row with a matching id.
    for (const AUDIO_CODEC_INFO& row : kTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

int GetEnabledAudioCodecCount()
{
    int count = 0;
    for (const AUDIO_CODEC_INFO& row : kTable)
        if (row.enabled)
            ++count;
    return count;
}

unsigned GetEnabledAudioCodecName(unsigned index, BYTE* codecId, char* buffer, unsigned size)
{
    // There can be no more enabled rows than the table has rows, so such an index is refused at
    // once.
    if (index >= AUDIO_CODEC_TABLE_ROWS || !buffer)
        return 0;
    unsigned seen = 0;
    for (const AUDIO_CODEC_INFO& row : kTable) {
        if (!row.enabled)
            continue;
        // seen counts only enabled rows. Row 0 is disabled, so index 0 yields id 8 and index 1
        // yields id 9.
        if (seen++ != index)
            continue;
        // strnlen stops at the field's 64 bytes, even when a name fills it without a terminator.
        const unsigned length = static_cast<unsigned>(strnlen(row.szName, sizeof row.szName));
        // No partial name is copied. For example, "G728,16 kbps" has 12 characters and needs a
        // size of at least 13.
        if (length >= size)
            return 0;
        if (codecId)
            *codecId = static_cast<BYTE>(row.id & 0xFF);
        std::memcpy(buffer, row.szName, length);
        buffer[length] = '\0';
        return length;
    }
    // This is reached when the index is past the last enabled row, such as index 4 with four
    // enabled rows.
    return 0;
}
