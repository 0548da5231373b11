#pragma once
// The stream's sound encoder: 8- or 16-bit PCM to Windows Media Audio (libavcodec's
// wmav2) at one of the rates of its list of output types. PCM blocks of any size go in;
// every whole encoder frame comes out as one packet stamped with the time of its first
// sample. A refused Open leaves the encoder closed and says why in LastError; nothing is
// logged here (the callers log). Used by one thread at a time.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/WinTypes.h"
#include "streaming/AvCodecSession.h"
#include "streaming/DmoTypes.h"

class CDmoAudioEncoder {
public:
    // One encoded frame, its time stamp and duration in ms.
    using PacketSink = std::function<void(const BYTE* data, DWORD length, DWORD timeMs, DWORD durationMs)>;

    CDmoAudioEncoder() = default;
    ~CDmoAudioEncoder() { Close(); }
    CDmoAudioEncoder(const CDmoAudioEncoder&) = delete;
    CDmoAudioEncoder& operator=(const CDmoAudioEncoder&) = delete;

    // The bit rates (bit/s) the encoder offers for every PCM format it takes, in the order
    // of its list of output types.
    static constexpr DWORD kBitrates[] = {320000, 256000, 192000, 160000, 128000, 96000,
                                          80000,  64000,  48000,  40000,  32000,  24000};

    // The input must be PCM (tag 1), 1 or 2 channels of 8 or 16 bits, 8,000 to 48,000
    // samples a second (else kDmoTypeNotAccepted). The codec must be 2 (kDmoAudioCodec
    // for any other: there is no Voice encoder here); variable rates (kDmoAudioVbr),
    // several passes (kDmoAudioPasses) and peak-constrained rates (kDmoAudioPeakRate) are
    // refused: the encoder here has constant rates only. The output type is the first of
    // the list within a fifth of the target bit rate, else the lowest-rate one.
    BOOL Open(const ST_AUDIO_ENC_SETTINGS* settings);
    void Close();
    bool IsOpen() const { return m_av.context != nullptr; }
    // timeMs: the time of the block's first sample. Returns 1 when packets came out, 0
    // when none did yet, a negative error on failure.
    int Encode(const BYTE* pcm, DWORD length, DWORD timeMs, const PacketSink& sink);
    // Why the last Open or Encode failed; S_OK after a success.
    HRESULT LastError() const { return m_lastError; }
    // The output format: WAVEFORMATEX (tag 0x161) with the codec's extra bytes; E_FAIL
    // before Open.
    HRESULT GetMediaType(std::vector<BYTE>* format) const;
    const std::vector<BYTE>& Format() const { return m_format; }

private:
    BOOL Fail(HRESULT why);
    // The rate of the output type taken for this target bit rate.
    static DWORD ChooseBitrate(DWORD target);

    // Encodes the filled frame and hands on what comes out: 1 with packets, 0 without,
    // a negative error.
    int SendFrame(const PacketSink& sink);

    CAvCodecSession m_av;
    WAVEFORMATEX m_input;
    int m_filled = 0;              // samples in the encoder's frame, not yet encoded
    double m_pendingStartMs = -1;  // time of the frame's first sample
    std::int64_t m_samplePos = 0;  // the encoder's sample count of the frame's first sample
    double m_baseMs = 0;           // time of sample count 0
    std::vector<BYTE> m_format;
    HRESULT m_lastError = S_OK;
};
