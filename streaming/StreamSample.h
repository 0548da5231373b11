#pragma once
// A received frame queued for playing: it keeps its pooled buffer and points into it.

#include <cstddef>
#include <deque>
#include <memory>

#include "streaming/NSSBufferAllocator.h"
#include "streaming/StreamFormats.h"

struct CAudioSample {
    qvstream::AudioHead head;
    NSSBufferPtr buffer;
    const BYTE* data = nullptr;
    DWORD length = 0;
};

struct CVideoSample {
    qvstream::VideoHead head;
    NSSBufferPtr buffer;
    const BYTE* data = nullptr;
    DWORD length = 0;
};

using AudioSamplePtr = std::shared_ptr<CAudioSample>;
using VideoSamplePtr = std::shared_ptr<CVideoSample>;

// A queue of received samples that keeps count of the pool memory its frames hold.
template <class SamplePtr>
class CSampleQueue {
public:
    void push_back(SamplePtr sample)
    {
        m_bytes += Cost(*sample);
        m_samples.push_back(std::move(sample));
    }
    SamplePtr pop_front()
    {
        SamplePtr sample = std::move(m_samples.front());
        m_samples.pop_front();
        m_bytes -= Cost(*sample);
        return sample;
    }
    const SamplePtr& front() const { return m_samples.front(); }
    bool empty() const { return m_samples.empty(); }
    std::size_t size() const { return m_samples.size(); }
    std::size_t bytes() const { return m_bytes; }
    void clear()
    {
        m_samples.clear();
        m_bytes = 0;
    }

private:
    template <class Sample>
    static std::size_t Cost(const Sample& s)
    {
        return s.buffer ? s.buffer->GetMaxLength() : 0;
    }

    std::deque<SamplePtr> m_samples;
    std::size_t m_bytes = 0;
};
