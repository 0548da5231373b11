#pragma once
// Builds the codec of a table row and initialises it with the row's bit rate. A codec
// whose Init failed would code nothing, so the factory gives nullptr instead (and traces
// why); callers treat that like an unknown id.

#include <memory>

#include "media/codecs/AudioCodec.h"
#include "media/codecs/AudioCodecTable.h"
#include "platform/WinTypes.h"

// nullptr for an id that is not in the table or a codec whose Init failed.
std::unique_ptr<CAudioCodec> CreateAudioCodec(BYTE id, int flag);
// The same for one row, table or not.
std::unique_ptr<CAudioCodec> CreateAudioCodec(const AUDIO_CODEC_INFO& row, int flag);
