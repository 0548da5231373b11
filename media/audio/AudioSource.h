#pragma once
// Jitter buffer of one received member: packets come in any order, with losses and
// duplicates; they are ordered by sequence number, decoded (through the packet FEC when
// the sender uses it) and handed out as 16 kHz PCM on demand. The pre-buffer depth
// adapts to the reordering seen, the buffer trims itself when it stays deep, and
// per-second statistics become the member's receive report.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "media/audio/AudioFecDecoder.h"
#include "media/audio/AudioFrame.h"
#include "media/audio/Resampler.h"
#include "media/audio/WaveFormat.h"
#include "media/codecs/AudioCodec.h"
#include "media/codecs/AudioLevel.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class AudioSource {
public:
    static constexpr int kPoolSize = 60;
    static constexpr int kPcmBytes = 10240;
    static constexpr int kFecPacketBytes = 2048;
    static constexpr int kReportBytes = 32;
    static constexpr int kUnityVolume = 80;
    // Lost frames played out in place in one gap at most (160 ms); also the most frames
    // of concealment played while the buffer is dry.
    static constexpr int kMaxConcealedFrames = 8;

    explicit AudioSource(qv::IClock* clock = nullptr);
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    void SetOutputFormat(const WAVEFORMATEX& format);
    // 1 when the packet was queued, 0 when refused.
    int Insert(const ST_AUDIO_FRAME* frame);
    // Always fills `bytes` of out, with decoded audio or silence.
    DWORD Read(short* out, DWORD bytes);
    int GetVolume();
    void SetVolume(int volume);
    int GetLevel();
    // 1 when a packet arrived in the last 10 s (the block is written), else 0.
    int GetStats(BYTE* block);
    void Reset();

    // Inspection for tests.
    int BusyCount();
    // FEC groups ready to play (0 without FEC).
    int ReadyGroups();
    int Threshold();
    bool Playing();

private:
    struct Packet {
        std::vector<BYTE> payload;
        DWORD length = 0;
        WORD sequence = 0;
    };
    struct Record {
        BYTE minBuffered = 0;
        BYTE lost = 0;
        BYTE received = 0;
        BYTE longestLoss = 0;
        BYTE fecLost = 0;
        BYTE fecDecoded = 0;
        BYTE longestFecLoss = 0;
    };

    bool SetupStream(const ST_AUDIO_FRAME* frame);
    bool TrackArrival(WORD s);
    void CheckDepth(DWORD now);
    int Queue(const BYTE* data, DWORD length, WORD sequence);
    void InsertFec(const BYTE* data, DWORD length);
    bool DecodePacket();
    bool DecodeGroup();
    void DecodeInto(const BYTE* bits, int bytes);
    // One codec frame into the PCM buffer, or (bits null) one frame of the codec's
    // concealment; false when it does not fit or the codec conceals nothing.
    bool DecodeFrame(const BYTE* bits);
    // Conceals up to `frames` lost frames, leaving keepBytes of the PCM buffer free.
    void ConcealFrames(int frames, int keepBytes);
    // PCM bytes of one decoded frame at the output rate.
    int OutFrameBytes() const;
    // Moves up to `bytes` of decoded PCM to dst; returns the bytes moved.
    DWORD TakePcm(BYTE* dst, DWORD bytes);
    // Output while a running stream waits for data: the codec's concealment, then silence.
    void FillStalled(BYTE* dst, DWORD bytes);
    // Data came (or the stream started over): the next wait starts from nothing.
    void EndStall();
    // Drops the oldest packets as if played: their frames are not concealed later.
    void DropOldest(int count);
    Record& Current() { return m_records[m_recordIndex]; }
    void ResetLocked();

    qv::IClock* m_clock;
    qv::CCriticalSection m_lock;
    std::vector<Packet> m_packets;
    std::deque<Packet*> m_busy;  // ordered by sequence number
    std::vector<Packet*> m_free;

    std::unique_ptr<CAudioCodec> m_codec;
    BYTE m_codecId = 255;
    int m_fecFrames = 0;
    int m_codecRate = 16000;
    WAVEFORMATEX m_format;
    std::unique_ptr<CResampler> m_converter;
    std::vector<short> m_decodeScratch;

    std::vector<BYTE> m_pcm;
    int m_pcmFill = 0;
    bool m_playing = false;
    int m_threshold = 5;
    int m_maxReorder = 0;
    int m_volume = kUnityVolume;
    bool m_metering = false;
    std::unique_ptr<CAudioLevel> m_meter;

    WORD m_lastReceived = 0;
    DWORD m_thresholdTime = 0;
    DWORD m_depthTime = 0;
    int m_deepChecks = 0;
    DWORD m_rotateTime = 0;
    WORD m_lastDecoded = 0;
    bool m_decodedAny = false;
    // Output time spent waiting for data since the last decoded frame: the lost frames
    // it covered are not concealed again when the stream resumes.
    int m_stallBytes = 0;
    int m_stallConcealed = 0;

    std::unique_ptr<CAudioFecDecoder> m_fec;
    int m_fecK = 0, m_fecN = 0;
    int m_fecPacketLength = 0;
    DWORD m_groupDurationMs = 0;
    int m_fecReady = 0;
    DWORD m_lastGroup = 0;
    bool m_haveGroup = false;
    std::vector<BYTE> m_fecGroup;

    Record m_records[10];
    int m_recordIndex = 0;
};
