/*
 * Holds the received sources, each an AudioSource keyed by a WORD id, plus one local source for
 * the captured voice used in the record mix. The source list and mix meter are only touched under
 * m_lock. Mix reads each source into scratch and sums the results with saturation. SetFormat must
 * run before AddSource succeeds, since it marks the manager started and sets the format given to
 * new sources and to the local source. The local source is used without m_lock.
 */
#include "media/engine/AudioPlayManager.h"

#include <algorithm>
#include <cstring>
#include <new>

CAudioPlayManager::CAudioPlayManager(qv::IClock* clock) : m_clock(clock), m_local(clock) {}

CAudioPlayManager::~CAudioPlayManager() = default;

// Linear search over the list; callers hold m_lock.
AudioSource* CAudioPlayManager::Find(WORD id)
{
    for (auto& e : m_sources)
        if (e.first == id)
            return e.second.get();
    return nullptr;
}

int CAudioPlayManager::AddSource(WORD id)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    // Fails before SetFormat and for an id already present.
    if (!m_started || Find(id) != nullptr)
        return 0;
    std::unique_ptr<AudioSource> source(new (std::nothrow) AudioSource(m_clock));
    if (!source)
        return 0;
    source->SetOutputFormat(m_format);
    m_sources.emplace_back(id, std::move(source));
    return 1;
}

int CAudioPlayManager::RemoveSource(WORD id)
{
    // Declared outside the lock, so the removed source is destroyed only after m_lock is released.
    std::unique_ptr<AudioSource> gone;
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        auto it = std::find_if(m_sources.begin(), m_sources.end(), [id](const Entry& e) { return e.first == id; });
        if (it == m_sources.end())
            return 0;
        gone = std::move(it->second);
        m_sources.erase(it);
    }
    return 1;
}

BOOL CAudioPlayManager::HasSource(WORD id)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return Find(id) != nullptr ? 1 : 0;
}

void CAudioPlayManager::AddSaturated(short* dst, const short* src, std::size_t samples)
{
    for (std::size_t i = 0; i < samples; ++i) {
        // The sum is taken in int, so it cannot wrap before the clamp. For example, 30000 + 10000
        // gives 32767 and -20000 + -20000 gives -32767, so -32768 never comes out of an addition.
        const int sum = dst[i] + src[i];
        dst[i] = static_cast<short>(std::clamp(sum, -32767, 32767));
    }
}

DWORD CAudioPlayManager::Mix(short* dst, DWORD bytes)
{
    if (dst == nullptr)
        return 0;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    // Zeroed first, so with no sources the output is silence. The full byte count is still
    // returned.
    std::memset(dst, 0, bytes);
    const std::size_t samples = bytes / 2;
    if (m_scratch.size() < samples)
        m_scratch.resize(samples);
    bool first = true;
    for (auto& e : m_sources) {
        // Cleared for every source, so a short read leaves silence rather than the previous
        // source's samples.
        std::memset(m_scratch.data(), 0, samples * 2);
        e.second->Read(m_scratch.data(), static_cast<DWORD>(samples * 2));
        if (first)
            std::memcpy(dst, m_scratch.data(), samples * 2);
        else
            AddSaturated(dst, m_scratch.data(), samples);
        first = false;
    }
    // Metering starts only after GetMixLevel has been called once.
    if (m_metering && m_mixLevel)
        m_mixLevel->Add(dst, static_cast<DWORD>(samples * 2));
    return bytes;
}

int CAudioPlayManager::InsertPacket(const ST_AUDIO_FRAME* frame)
{
    if (frame == nullptr)
        return 0;
    // An id wider than WORD is refused rather than cut down to a different source's id.
    if (frame->sourceId > 0xFFFF)
        return 0;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    AudioSource* source = Find(static_cast<WORD>(frame->sourceId));
    if (source == nullptr)
        return 0;
    source->Insert(frame);
    return 1;
}

void CAudioPlayManager::SetSpare(int value)
{
    m_spare = value;
}

int CAudioPlayManager::GetVolume(WORD id)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    AudioSource* source = Find(id);
    return source ? source->GetVolume() : 0;
}

int CAudioPlayManager::SetVolume(WORD id, int volume)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    AudioSource* source = Find(id);
    if (!source)
        return 0;
    source->SetVolume(volume);
    return 1;
}

int CAudioPlayManager::GetLevel(WORD id)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    AudioSource* source = Find(id);
    return source ? source->GetLevel() : 0;
}

int CAudioPlayManager::GetStats(WORD id, BYTE* block)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    AudioSource* source = Find(id);
    return source ? source->GetStats(block) : 0;
}

int CAudioPlayManager::GetMixLevel()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (!m_metering) {
        m_metering = true;
        m_mixLevel = std::make_unique<CAudioLevel>(m_clock);
        m_mixLevel->Start();
        return 0;
    }
    return m_mixLevel->GetLevel();
}

int CAudioPlayManager::SetFormat(DWORD rate)
{
    WAVEFORMATEX format;
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        // Any other rate keeps the previous format, but the manager is still marked started. For
        // 16000 the byte rate is 32,000, two bytes per mono sample; all other fields stay zero.
        if (rate == 8000 || rate == 16000 || rate == 22050) {
            m_format = WAVEFORMATEX{};
            m_format.nSamplesPerSec = rate;
            m_format.nAvgBytesPerSec = rate * 2;
        }
        m_started = true;
        format = m_format;
    }
    // The local source is set up outside m_lock, from the copy taken under it.
    m_local.SetOutputFormat(format);
    return 1;
}

int CAudioPlayManager::InsertLocal(const ST_AUDIO_FRAME* frame)
{
    return m_local.Insert(frame);
}

DWORD CAudioPlayManager::ReadLocal(short* out, DWORD bytes)
{
    return m_local.Read(out, bytes);
}

bool CAudioPlayManager::Empty()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_sources.empty();
}
