#pragma once
// The one table of audio codecs: every codec the engine knows, by the id that travels in
// the low 5 bits of an audio packet's codec byte. The client's codec list shows the
// enabled rows, in table order.

#include "platform/WinTypes.h"

enum AUDIO_CODEC_CLASS : DWORD {
    AUDIO_CODEC_CLASS_RAW = 0,
    AUDIO_CODEC_CLASS_AMRWB = 1,
    AUDIO_CODEC_CLASS_G7221 = 2,
};

// Ids outside the table with a meaning of their own.
constexpr BYTE AUDIO_CODEC_ID_RAW16K = 1;
constexpr BYTE AUDIO_CODEC_ID_NONE_SEND = 15;     // the send-side processor without a codec
constexpr BYTE AUDIO_CODEC_ID_NONE_JITTER = 255;  // a jitter buffer without a codec

#pragma pack(push, 1)
struct AUDIO_CODEC_INFO {
    DWORD id;
    DWORD enabled;
    DWORD codecClass;
    DWORD bitRate;
    DWORD sampleRate;
    char szName[64];
};
#pragma pack(pop)
static_assert(sizeof(AUDIO_CODEC_INFO) == 84, "a table row is 84 bytes");

constexpr int AUDIO_CODEC_TABLE_ROWS = 5;

// The rows, in order.
const AUDIO_CODEC_INFO* AudioCodecTable();
// The row of an id, or nullptr.
const AUDIO_CODEC_INFO* FindAudioCodec(BYTE id);
// Number of enabled rows (4).
int GetEnabledAudioCodecCount();
// The index-th enabled row: stores its id (low byte) and copies its name. Returns the
// name length, or 0 when index >= 5, when there is no such row, or when the name does
// not fit in size bytes with its terminator.
unsigned GetEnabledAudioCodecName(unsigned index, BYTE* codecId, char* buffer, unsigned size);
