#pragma once
// Send side of the audio path: suppresses silence, encodes each 20 ms capture frame with
// the send codec and, when FEC is on, collects groups of encoded frames and protects
// them with the packet erasure code. It also adapts the FEC level to the loss the
// receivers report.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/audio/AudioFrame.h"
#include "media/audio/VoiceDetector.h"
#include "media/codecs/AudioCodec.h"
#include "media/fec/FecKitEncoder.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

struct AUDIO_FEC_LEVEL {
    int framesPerGroup;
    int k;
    int n;
    const char* name;
};

class CAudioProcesser {
public:
    static constexpr int kFecLevels = 7;
    static constexpr int kHangoverFrames = 30;
    static const AUDIO_FEC_LEVEL kFecTable[kFecLevels];

    explicit CAudioProcesser(qv::IClock* clock = nullptr);
    ~CAudioProcesser();

    bool SetCodec(BYTE id);
    bool SetFecLevel(BYTE level);
    bool ConfigureFec(int k, int n, int frames);
    void SetSilenceSuppression(bool on);
    void SetAdaptiveFec(bool on);
    // 0 on error, 1 otherwise; out->length: capacity on entry, payload bytes on return.
    int Process(const ST_AUDIO_FRAME* in, ST_AUDIO_FRAME* out);
    // One receiver's 32-byte report block.
    void OnReport(const BYTE* block);

    BYTE CodecId();
    BYTE FecLevel();
    bool SilenceSuppression();
    bool AdaptiveFec();
    bool FecActive();
    bool SilentNow();

private:
    void Adapt();

    qv::IClock* m_clock;
    qv::CCriticalSection m_lock;
    bool m_silenceOn = false;
    CVoiceDetector m_vad;
    bool m_silentNow = false;
    int m_nonSpeech = 0;

    std::unique_ptr<CAudioCodec> m_codec;
    BYTE m_codecId = 15;
    int m_encodedSize = 0;

    BYTE m_fecLevel = 0;
    std::unique_ptr<CFecKitEncoder> m_fec;
    std::vector<BYTE> m_group;
    std::vector<BYTE> m_symbol;
    int m_k = 0, m_n = 0, m_frames = 0, m_collected = 0, m_groupBytes = 0;

    DWORD m_sequence = 1;

    bool m_adaptive = false;
    std::uint16_t m_lossHistogram[50] = {};
    std::uint16_t m_runHistogram[50] = {};
    int m_reports = 0;
    DWORD m_windowStart = 0;
    bool m_windowStarted = false;
    int m_chooseFecState = 0;
    int m_calm = 0;
    int m_avgLostPercent = 0;
};
