// Glass-to-glass latency between two members through the reference audio/video server on
// loopback: from the moment the sender's capture worker takes a test-pattern frame (its
// own preview window is handed the picture before the frame is encoded) to the moment the
// receiver's window is handed the same frame, matched by the frame number the pattern
// carries. 640 x 480 at 30 frames a second, plain and FEC.
//
// Each iteration is one received picture; its latency is the iteration time. Counters:
// median and p95 in ms, and in FEC mode the part of the median that frames spend in the
// playout cache (from the frame being complete at the receiver to the cache handing it to
// the renderer), also as a share of the median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "common/TraceLog.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/MediaControl.h"
#include "media/control/VideoLocal.h"
#include "media/control/bench/MemberBench.h"
#include "media/control/tests/FakeVideoWindow.h"
#include "media/devices/DSCapture.h"
#include "media/fec/FecDecoder.h"
#include "media/packets/MediaPacket.h"
#include "media/render/RenderRegistry.h"
#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/media/AVServer.h"

namespace {

using namespace memberbench;

constexpr WORD kA = 0x104;
constexpr WORD kB = 0x108;
constexpr int kFrames = 150;  // five seconds of video per mode

// What the two windows, the shadow FEC decoder and the cache trace report, by time.
struct Timeline {
    std::mutex lock;
    std::condition_variable received;
    std::map<int, double> captured;  // frame number -> ms
    std::deque<double> latencies;    // not yet taken by an iteration
    std::deque<double> completed;    // FEC frames complete at the receiver, in order
    std::vector<double> cacheWaits;
};

Timeline* g_timeline = nullptr;

void OnCaptured(void*, const FakeVideoWindow::Picture& picture)
{
    if (picture.frameNumber < 0)
        return;
    std::lock_guard guard(g_timeline->lock);
    g_timeline->captured.emplace(picture.frameNumber, NowMs());
}

void OnReceived(void*, const FakeVideoWindow::Picture& picture)
{
    if (picture.frameNumber < 0)
        return;
    const double now = NowMs();
    std::lock_guard guard(g_timeline->lock);
    auto it = g_timeline->captured.find(picture.frameNumber);
    if (it == g_timeline->captured.end())
        return;
    g_timeline->latencies.push_back(now - it->second);
    g_timeline->captured.erase(g_timeline->captured.begin(), std::next(it));  // a redraw is not a new frame
    g_timeline->received.notify_all();
}

// Sees every packet the receiver took, right after it took it, and puts the FEC frames
// together a second time to learn when each was complete.
class ShadowDecoder : public IRecordAVSink {
public:
    ShadowDecoder() { m_decoder.InitFecDec(); }
    void WriteVideo(BOOL, const BYTE* p, int n) override
    {
        if (n <= 5 || !(p[3] & MD_VIDEO_FLAG_FEC))
            return;
        m_decoder.OnRecvFecData(p, n);
        const BYTE* frame = nullptr;
        int length = 0;
        DWORD timestamp = 0;
        while (m_decoder.GetFrame(&frame, &length, &timestamp)) {
            if (length <= 0)
                continue;
            std::lock_guard guard(g_timeline->lock);
            g_timeline->completed.push_back(NowMs());
        }
    }
    void WriteAudio(BOOL, const BYTE*, int) override {}

private:
    CFecDecoder m_decoder;
};

// The cache hands each frame to the renderer with a trace line; frames leave in the
// order they became complete.
void OnTrace(const char* text, std::size_t length)
{
    static const char kLine[] = "RenderWrite";
    if (length < sizeof kLine - 1 || std::memcmp(text, kLine, sizeof kLine - 1) != 0)
        return;
    const double now = NowMs();
    std::lock_guard guard(g_timeline->lock);
    if (g_timeline->completed.empty())
        return;
    g_timeline->cacheWaits.push_back(now - g_timeline->completed.front());
    g_timeline->completed.pop_front();
}

void BM_GlassToGlass(benchmark::State& state)
{
    const bool fec = state.range(0) != 0;
    Timeline timeline;
    g_timeline = &timeline;
    qtcpc_Startup();
    VIDEORenderInstallPreviews();
    CAVServer server;
    if (!server.Start({})) {
        state.SkipWithError("server did not start");
        return;
    }
    QuietNotify na, nb;
    ShadowDecoder shadow;
    std::vector<double> samples;
    {
        CMediaControl a, b;
        if (!JoinBoth(a, b, na, nb, kA, kB, server.Port())) {
            state.SkipWithError("no UDP link");
            return;
        }
        FakeVideoWindow sent, shown;
        sent.onPicture = &OnCaptured;
        shown.onPicture = &OnReceived;
        const VIDEO_RECT rect{0, 0, 640, 480};
        CVideoLocal* video = a.GetVideoLocalStream();
        video->SetEncodeMode(fec ? TRUE : FALSE, fec ? 8 : 0, fec ? 2 : 0);
        video->StartCapture(CDSCapture::GetDevicesCount() - 1, 2, 0, 30, 85, 1024, 85, 1024, 2048, 640, 480);
        a.StartRecvVideo(kA, 1, &sent);
        a.GetVideoRemote(kA)->SetPreviewPos(&rect);
        b.SetRecordSink(TRUE, &shadow);
        g_TraceLog.SetDebugSink(&OnTrace);
        b.StartRecvVideo(kA, 1, &shown);
        b.GetVideoRemote(kA)->SetPreviewPos(&rect);

        TakeLatencies(state, timeline.lock, timeline.received, timeline.latencies, samples, "no picture arrived");
        g_TraceLog.SetDebugSink(nullptr);
        b.SetRecordSink(FALSE, nullptr);
        b.Uninit();
        a.Uninit();
    }
    server.Stop();
    qtcpc_Cleanup();
    const double median = ReportLatencies(state, samples);
    if (fec) {
        std::lock_guard guard(timeline.lock);
        const double cache = Percentile(timeline.cacheWaits, 0.5);
        state.counters["cache_wait_median_ms"] = cache;
        state.counters["cache_share_of_median"] = median > 0 ? cache / median : 0;
    }
    g_timeline = nullptr;
}

BENCHMARK(BM_GlassToGlass)
    ->ArgName("fec")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
