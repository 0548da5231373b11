#pragma once
// Pieces the media-control tests share: the client's sink and a recording sink that keep
// what they are told, the options that put a control object on loopback with short
// waits and the test's clock, and a fixture with a reference server to log in to.

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/WaitUntil.h"
#include "media/control/IConfMediaNotify.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/MediaControlBase.h"
#include "platform/Clock.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/media/AVServer.h"

namespace qv::test {

// The client's sink: every call as a line, in order.
class RecordingNotify : public IConfMediaNotify {
public:
    void OnLoginMediaServer(BOOL b) override { Add("login " + std::to_string(b)); }
    void OnLoginStreamServer(BOOL b) override { Add("link " + std::to_string(b)); }
    void OnStartSendVideo(WORD id, BOOL b) override
    {
        Add("startvideo " + std::to_string(id) + " " + std::to_string(b));
    }
    void OnChangeVideoSize(WORD id, WORD t) override { Add("size " + std::to_string(id) + " " + std::to_string(t)); }
    void OnStopSendVideo(WORD id, BOOL b) override { Add("stopvideo " + std::to_string(id) + " " + std::to_string(b)); }
    void OnStartSendAudio(BOOL b) override { Add("startaudio " + std::to_string(b)); }
    void OnStopSendAudio(BOOL b) override { Add("stopaudio " + std::to_string(b)); }

    int Count(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool WaitFor(const std::string& line, int times = 1)
    {
        return qv::test::WaitUntil([&] { return Count(line) >= times; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

    // Runs in every notification, on the notifying thread.
    std::function<void()> hook;

private:
    void Add(const std::string& line)
    {
        if (hook)
            hook();
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class RecordingSink : public IRecordAVSink {
public:
    void WriteVideo(BOOL bFlag, const BYTE* p, int n) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        flags.push_back(bFlag);
        packets.emplace_back(p, p + n);
    }
    void WriteAudio(BOOL, const BYTE*, int) override {}
    std::vector<std::vector<BYTE>> Packets()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return packets;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return packets.size();
    }
    std::vector<BOOL> flags;
    std::vector<std::vector<BYTE>> packets;

private:
    std::mutex m_lock;
};

inline ST_MEDIA_CONTROL_OPTIONS LoopbackOptions(qv::IClock* clock)
{
    ST_MEDIA_CONTROL_OPTIONS options;
    options.session.pClock = clock;
    options.session.nRecvTimeoutMs = 20;
    options.session.nPollMs = 2;
    options.stream.pClock = clock;
    options.stream.wBasePort = 0;  // any free port, so tests run side by side
    options.stream.nPortTries = 1;
    options.stream.strBindAddress = "127.0.0.1";
    options.stream.nProbeRoundMs = 20;
    options.stream.nRelayWaitMs = 20;
    return options;
}

// Two members' media-control objects meet at a reference audio/video server on loopback.
class LoopbackRoomTest : public ::testing::Test {
protected:
    static constexpr WORD kA = 0x104;
    static constexpr WORD kB = 0x108;

    LoopbackRoomTest() : m_clock(1000000), m_options(LoopbackOptions(&m_clock)) { qtcpc_Startup(); }
    ~LoopbackRoomTest() override { qtcpc_Cleanup(); }

    void SetUp() override { ASSERT_TRUE(m_server.Start({})); }

    void Login(CMediaControlBase& control, RecordingNotify& notify, WORD id, bool expectUdp = true)
    {
        control.SetOptions(m_options);
        control.SetNotify(&notify);
        ASSERT_TRUE(control.LoginMediaServer(id, "127.0.0.1", m_server.Port(), 1234));
        if (expectUdp) {
            ASSERT_TRUE(notify.WaitFor("link 1"));
        }
    }
    qv::ManualClock m_clock;
    ST_MEDIA_CONTROL_OPTIONS m_options;
    CAVServer m_server;
};

}  // namespace qv::test
