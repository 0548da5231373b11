#include "media/codecs/AudioCodecFactory.h"

#include "media/codecs/AudioCodecAmrWb.h"
#include "media/codecs/AudioCodecG7221.h"
#include "media/codecs/AudioCodecRaw.h"
#include "media/codecs/AudioCodecTable.h"

std::unique_ptr<CAudioCodec> CreateAudioCodec(BYTE id, int flag)
{
    const AUDIO_CODEC_INFO* row = FindAudioCodec(id);
    if (!row) return nullptr;
    std::unique_ptr<CAudioCodec> codec;
    switch (row->codecClass) {
    case AUDIO_CODEC_CLASS_RAW: codec = std::make_unique<CAudioCodecRaw>(); break;
    case AUDIO_CODEC_CLASS_AMRWB: codec = std::make_unique<CAudioCodecAmrWb>(); break;
    case AUDIO_CODEC_CLASS_G7221: codec = std::make_unique<CAudioCodecG7221>(); break;
    default: return nullptr;
    }
    codec->Init(static_cast<int>(row->bitRate), flag);
    return codec;
}
