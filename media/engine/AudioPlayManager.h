#pragma once
// The received members' side of the engine: one jitter buffer per member, summed into
// the frame that is played, plus a source of its own that holds the local voice for the
// record mix. The member list is guarded by one lock, held across a whole mix.

#include <memory>
#include <utility>
#include <vector>

#include "media/audio/AudioFrame.h"
#include "media/audio/AudioSource.h"
#include "media/audio/WaveFormat.h"
#include "media/codecs/AudioLevel.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CAudioPlayManager {
public:
    explicit CAudioPlayManager(qv::IClock* clock = nullptr);
    CAudioPlayManager(const CAudioPlayManager&) = delete;
    CAudioPlayManager& operator=(const CAudioPlayManager&) = delete;

    // 1 on success; 0 before SetFormat, for an id already present or out of memory.
    virtual int AddSource(WORD id);
    // 1 when the member was there (its buffer is gone).
    virtual int RemoveSource(WORD id);
    virtual BOOL HasSource(WORD id);
    // Fills dst with the saturated sum of every member; returns bytes.
    virtual DWORD Mix(short* dst, DWORD bytes);
    // 1 when a member with the frame's sourceId exists (the packet went to its buffer).
    virtual int InsertPacket(const ST_AUDIO_FRAME* frame);
    // Kept for the slot's sake: nothing reads it.
    virtual void SetSpare(int value);
    virtual int GetVolume(WORD id);
    virtual int SetVolume(WORD id, int volume);
    // The member's level; the first call turns its meter on and gives 0.
    virtual int GetLevel(WORD id);
    virtual int GetStats(WORD id, BYTE* block);
    // The played mix's level; the first call turns the meter on and gives 0.
    virtual int GetMixLevel();
    // 8,000, 16,000 or 22,050 Hz set the output format, any other rate keeps it; 1.
    virtual int SetFormat(DWORD rate);
    virtual ~CAudioPlayManager();

    // The local voice for the record mix (not a member).
    int InsertLocal(const ST_AUDIO_FRAME* frame);
    DWORD ReadLocal(short* out, DWORD bytes);
    bool Empty();
    const WAVEFORMATEX& Format() const { return m_format; }

    // dst[i] + src[i], held inside [-32767, 32767].
    static void AddSaturated(short* dst, const short* src, std::size_t samples);

private:
    using Entry = std::pair<DWORD, std::unique_ptr<AudioSource>>;
    AudioSource* Find(WORD id);

    qv::IClock* m_clock;
    bool m_metering = false;
    std::unique_ptr<CAudioLevel> m_mixLevel;
    std::vector<short> m_scratch;  // grows to the largest mix, never shrinks
    bool m_started = false;
    WAVEFORMATEX m_format;
    int m_spare = 0;
    qv::CCriticalSection m_lock;
    std::vector<Entry> m_sources;  // in the order they were added
    AudioSource m_local;
};
