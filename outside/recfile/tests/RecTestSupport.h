#pragma once
// Small helpers for the recording tests: recordings written by the real writer on a
// ManualClock, and a callback that keeps what the reader delivers and lets the test wait
// for it.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "outside/recfile/RecFileWriter.h"
#include "outside/recfile/RecFormat.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"

namespace rectest {

struct Record {
    std::uint16_t type;
    std::uint32_t flag;
    std::string bytes;
    std::uint32_t timeMs;
};

inline std::array<std::uint8_t, kRecHeaderSize> Header(std::uint32_t roomId, const char* roomName)
{
    std::array<std::uint8_t, kRecHeaderSize> header{};
    header[0] = 6;
    std::memcpy(header.data() + 260, &roomId, 4);
    std::strncpy(reinterpret_cast<char*>(header.data()) + 264, roomName, 67);
    return header;
}

inline std::array<std::uint8_t, kRecStreamSize> Stream(std::uint16_t type, const char* utf8Name)
{
    std::array<std::uint8_t, kRecStreamSize> stream{};
    std::memcpy(stream.data(), &type, 2);
    const std::string name = qv::Utf8ToGbk(utf8Name);
    std::memcpy(stream.data() + 2, name.data(), std::min<std::size_t>(name.size(), 65));
    return stream;
}

// The client's six streams, in the order it declares them.
inline const std::vector<std::array<std::uint8_t, kRecStreamSize>>& ClientStreams()
{
    static const std::vector<std::array<std::uint8_t, kRecStreamSize>> streams = {
        Stream(REC_STREAM_AUDIO, "音频流"),   Stream(REC_STREAM_VIDEO, "视频流"), Stream(REC_STREAM_DATA, "数据流"),
        Stream(REC_STREAM_COMMAND, "命令流"), Stream(REC_STREAM_MEDIA, "媒体流"), Stream(REC_STREAM_CHAT, "聊天流"),
    };
    return streams;
}

// Writes records at their times (non-decreasing) through the real writer.
inline bool WriteRecording(const std::string& path, const std::vector<Record>& records, bool withHeader = true)
{
    qv::ManualClock clock(50000);
    CRecFileWriter writer(clock);
    if (!writer.Open(path.c_str()))
        return false;
    if (withHeader && !writer.WriteHeader(Header(7, "Sales").data()))
        return false;
    for (const auto& stream : ClientStreams())
        if (writer.AddStream(stream.data()) == 0)
            return false;
    for (const auto& r : records) {
        clock.SetTick(50000 + r.timeMs);
        if (!writer.Write(r.type, r.flag, r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size())))
            return false;
    }
    return writer.Close();
}

// What reached the callback; the records in order, the end marks counted apart.
class Collector {
public:
    struct Delivered {
        std::uint16_t type;
        std::uint16_t id;
        std::string bytes;
        std::uint32_t timeMs;
        bool operator==(const Delivered&) const = default;
    };

    static int Callback(void* context, std::uint16_t type, std::uint16_t id, const void* data, std::uint16_t length,
                        std::uint32_t timeMs)
    {
        auto* self = static_cast<Collector*>(context);
        if (self->onRecord)
            self->onRecord(type);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        if (type == REC_STREAM_END)
            ++self->m_ends;
        else
            self->m_records.push_back({type, id, std::string(static_cast<const char*>(data), length), timeMs});
        self->m_changed.notify_all();
        return 1;
    }

    // Runs on the reader's thread before a delivery is kept.
    std::function<void(std::uint16_t type)> onRecord;

    std::vector<Delivered> Records()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records.size();
    }
    int Ends()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.clear();
        m_ends = 0;
    }
    // The limits only guard a broken build; a passing test returns at the delivery.
    bool WaitForCount(std::size_t n)
    {
        return WaitFor([&] { return m_records.size() >= n; });
    }
    bool WaitForEnds(int n = 1)
    {
        return WaitFor([&] { return m_ends >= n; });
    }

private:
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), done);
    }

    std::mutex m_mutex;  // guards the three below
    std::condition_variable m_changed;
    std::vector<Delivered> m_records;
    int m_ends = 0;
};

inline std::vector<Collector::Delivered> Expected(const std::vector<Record>& records)
{
    std::vector<Collector::Delivered> out;
    for (const auto& r : records)
        out.push_back({r.type, static_cast<std::uint16_t>(r.flag), r.bytes, r.timeMs});
    return out;
}

}  // namespace rectest
