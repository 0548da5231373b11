/*
 * Turns a codec table row, or an id looked up in the table, into an initialised codec chosen by
 * the row's class, and drops any codec that fails Init.
 */
#include "media/codecs/AudioCodecFactory.h"

#include "common/TraceLog.h"
#include "media/codecs/AudioCodecAmrWb.h"
#include "media/codecs/AudioCodecG7221.h"
#include "media/codecs/AudioCodecRaw.h"

std::unique_ptr<CAudioCodec> CreateAudioCodec(BYTE id, int flag)
{
    const AUDIO_CODEC_INFO* row = FindAudioCodec(id);
    return row ? CreateAudioCodec(*row, flag) : nullptr;
}

std::unique_ptr<CAudioCodec> CreateAudioCodec(const AUDIO_CODEC_INFO& row, int flag)
{
    std::unique_ptr<CAudioCodec> codec;
    switch (row.codecClass) {
    case AUDIO_CODEC_CLASS_RAW: codec = std::make_unique<CAudioCodecRaw>(); break;
    case AUDIO_CODEC_CLASS_AMRWB: codec = std::make_unique<CAudioCodecAmrWb>(); break;
    case AUDIO_CODEC_CLASS_G7221: codec = std::make_unique<CAudioCodecG7221>(); break;
    // A class outside the three known ones returns nullptr without a trace.
    default: return nullptr;
    }
    // The row's bit rate alone picks the mode, and flag decides whether coder instances are built.
    if (!codec->Init(static_cast<int>(row.bitRate), flag)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CreateAudioCodec id %u class %u bit rate %u: Init failed\r\n",
                        static_cast<unsigned>(row.id), static_cast<unsigned>(row.codecClass),
                        static_cast<unsigned>(row.bitRate));
        return nullptr;
    }
    return codec;
}
