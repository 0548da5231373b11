// Encoding cost per frame through the capture path's encode stage against libavcodec driven
// directly with the same settings on the same frames (a moving test picture in the
// capture layouts: YUY2 at 640x480, I420 at 352x288), for both codec types; target: the
// wrapper within 1.15x. Plus the encoder latency: frames in before the first frame out
// (must be 1). Run with --benchmark_repetitions to see min and median.
//
// CapEnc: the whole capture-to-encoded-frame path of a camera frame (grabber copy into
// the one-frame queue with the smoothing of wide frames, worker wake-up, decimation,
// encode stage, send callback) against the same Direct figures. Every case codes the same
// pictures: the wide clip is the smoothed picture the capture path makes of a camera's
// frame. Its wall time also holds the benchmark's wait for the worker; Paired times both
// in turn, on one CPU with spread 0 (the figure to read; spread 1 lets the worker go where
// the system puts it), and its thread-CPU counters show how much of the wall time is work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"
#include "media/devices/V4l2VirtualDevice.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/imgfx/FramePlanes.h"
#include "media/imgfx/ImgFx.h"
#include "media/imgfx/bench/PerFrameTimes.h"
#include "media/video/VideoCapEncDS.h"
#include "media/video/bench/OneCpu.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoEncoderMpeg4RF.h"
#include "media/video/VideoEncoderWMV9.h"
#include "media/video/VideoFrameEncoder.h"
#include "media/video/Wmv9Encoder.h"
#include "media/video/tests/TestPattern.h"
#include "platform/Clock.h"

namespace {

constexpr int kFrames = 30;

// CPU time of the calling thread in microseconds.
double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}  // one second at 30 frames/s, looped

struct Clip {
    BITMAPINFOHEADER format;
    // Slack behind each frame for what libswscale, driven directly, reads past it.
    std::deque<CAvBuffer> frames;
};

const Clip& ClipOf(int w)
{
    static Clip vga, cif;
    Clip& c = w == 640 ? vga : cif;
    if (c.frames.empty()) {
        const int h = w == 640 ? 480 : 288;
        c.format = w == 640 ? MakeFormat(w, h, kFourCC_YUY2, 16) : MakeFormat(w, h, kFourCC_I420, 12);
        for (int n = 0; n < kFrames; ++n) {
            const auto i420 = testpattern::MakeI420(w, h, n);
            const std::vector<BYTE> frame = w == 640 ? testpattern::Convert(i420, w, h, c.format) : i420;
            std::copy(frame.begin(), frame.end(), c.frames.emplace_back().Bytes(frame.size()));
            // The capture path smooths wide frames before it encodes them: every case codes
            // that picture (smoothing is idempotent, so the capture path's own pass over it
            // still costs what it costs and leaves it as it is).
            if (w > 639)
                ImgFx_SmoothVertical(c.frames.back().Data(), static_cast<unsigned>(w), static_cast<unsigned>(h),
                                     c.format.biBitCount);
        }
    }
    return c;
}

VIDEO_ENCODE_PARAM CameraParam()
{
    VIDEO_ENCODE_PARAM p;
    p.EncodeMode = VIDEO_ENCODE_VBR;
    p.nFrameRate = 30;
    p.nKeyFrameInterval = 30;
    p.nQuantQuality = 85;
    p.nQuality = 80;
    p.nBitRate = 500000;
    p.nComplexity = 1;
    return p;
}

// The libavcodec settings the wrapper of the codec type makes for the clip.
AvEncodeSettings SettingsFor(int codec, const BITMAPINFOHEADER& format)
{
    VIDEO_ENCODE_PARAM p = CameraParam();
    AvEncodeSettings s;
    if (codec == VIDEO_CODEC_WMV9) {
        ST_WMV9_ENC_PARAM block;
        CVideoEncoderWMV9::BuildSettings(format, p, &block);
        ApplyWmv9Defaults(&block);
        CWmv9Encoder::MapSettings(block, &s);
    } else {
        CVideoEncoderMpeg4RF::BuildSettings(format, &p, &s);
    }
    return s;
}

// The capture path's encode stage: the encoder wrapper behind the frame header, into the
// fixed output buffer, handed to a sink.
void Wrapper(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int codec = static_cast<int>(state.range(0));
    const Clip& clip = ClipOf(static_cast<int>(state.range(1)));
    CVideoFrameEncoder encoder;
    encoder.Open(clip.format, codec == VIDEO_CODEC_WMV9 ? 2 : 0, CameraParam());
    int n = 0;
    long bytes = 0;
    for (auto _ : state) {
        const auto& in = clip.frames[n++ % kFrames];
        if (!encoder.Encode(in.Data(), static_cast<int>(in.Size()),
                            [&](const BYTE*, int length, bool) { bytes += length; }))
            state.SkipWithError("encode failed");
    }
    benchmark::DoNotOptimize(bytes);
}

// A camera that never delivers by itself: the benchmark hands frames to the grabber entry.
class QuietCamera final : public CV4l2VirtualDevice {
public:
    QuietCamera() : CV4l2VirtualDevice("Bench Camera")
    {
        AddFormat(V4L2_PIX_FMT_YUYV, {{640, 480}});
        AddFormat(V4L2_PIX_FMT_YUV420, {{352, 288}});
    }

protected:
    bool ProduceFrame(std::uint8_t*, std::size_t, std::uint32_t*) override { return false; }
};

// The capture path of one camera, fed by hand: Frame() gives it the clip's next frame
// through the grabber entry and returns once the worker is done with it. Its clock moves
// on 33 ms a frame: the path sees a 30 frames/s camera and encodes every frame, as Direct
// does (on the wall clock the benchmark's pace would be measured and thinned to 30).
class CapturePath {
public:
    using Clock = std::chrono::steady_clock;

    CapturePath(int codec, const Clip& clip, bool send) : m_clip(clip)
    {
        m_io.AddDevice("/dev/video0", std::make_shared<QuietCamera>());
        m_capenc = std::make_unique<CVideoCapEncDS>(
            this,
            [](void* user, const char*, int length, int) {
                auto* self = static_cast<CapturePath*>(user);
                self->m_sent = Clock::now();
                const double cpu = ThreadCpuUs();
                self->m_workerCpuUs = cpu - self->m_workerCpuAt;
                self->m_workerCpuAt = cpu;
                self->m_bytes += length;
                ++self->m_encoded;
            },
            m_clock, &m_io);
        const VIDEO_ENCODE_PARAM p = CameraParam();
        ST_CAPENC_PARAM request{0,
                                clip.format.biWidth,
                                AbsHeight(clip.format),
                                0,
                                codec == VIDEO_CODEC_WMV9 ? 2 : 0,
                                p.EncodeMode,
                                p.nFrameRate,
                                p.nQuantQuality,
                                p.nBitRate,
                                0,
                                p.nKeyFrameInterval,
                                p.nComplexity};
        m_capenc->EnableSend(send ? 1 : 0);
        m_ok = m_capenc->StartCapture(&request) && m_capenc->HasEncoder() &&
               m_capenc->CaptureFormat().biCompression == clip.format.biCompression;
    }
    ~CapturePath() { m_capenc->StopCapture(); }
    bool Ok() const { return m_ok; }
    bool Frame()
    {
        const auto& in = m_clip.frames[m_n % kFrames];
        m_clock.Advance(33);
        const double cpu = ThreadCpuUs();
        m_capenc->OnCaptureData(0, in.Data(), static_cast<long>(in.Size()));
        m_grabberCpuUs = ThreadCpuUs() - cpu;
        return m_capenc->WaitFramesProcessed(++m_n, 10000);
    }
    // When the last frame reached the send callback (valid after Frame()), and how many did.
    Clock::time_point Sent() const { return m_sent; }
    std::uint64_t Encoded() const { return m_encoded; }
    std::uint64_t Frames() const { return m_n; }
    // CPU of the last frame: the grabber's entry on the caller's thread, and the worker's
    // from the previous send callback to this one (its wait and wake-up included).
    double GrabberCpuUs() const { return m_grabberCpuUs; }
    double WorkerCpuUs() const { return m_workerCpuUs; }

private:
    const Clip& m_clip;
    qv::ManualClock m_clock;
    CV4l2VirtualIo m_io;
    // Written by the worker in the send callback, read after Frame()'s wait.
    Clock::time_point m_sent;
    long m_bytes = 0;
    std::uint64_t m_encoded = 0;
    double m_workerCpuAt = 0.0;
    double m_workerCpuUs = 0.0;
    double m_grabberCpuUs = 0.0;
    std::unique_ptr<CVideoCapEncDS> m_capenc;
    std::uint64_t m_n = 0;
    bool m_ok = false;
};

// libavcodec alone: the same codec and options, the same conversion of the input, the
// per-frame path plain libavcodec and libswscale.
class DirectEncoder {
public:
    DirectEncoder(int codec, const Clip& clip) : m_clip(clip), m_settings(SettingsFor(codec, clip.format))
    {
        m_ctx = CAvVideoEncoder::OpenContext(m_settings);
        m_frame = av_frame_alloc();
        m_frame->format = AV_PIX_FMT_YUV420P;
        m_frame->width = m_settings.width;
        m_frame->height = m_settings.height;
        av_frame_get_buffer(m_frame, 0);
        m_pkt = av_packet_alloc();
        const AVPixelFormat inFormat = PixelFormatOf(clip.format);
        if (inFormat != AV_PIX_FMT_YUV420P)
            m_sws = sws_getContext(m_settings.width, m_settings.height, inFormat, m_settings.width, m_settings.height,
                                   AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_out.resize(2 * 1024 * 1024);
    }
    ~DirectEncoder()
    {
        sws_freeContext(m_sws);
        av_packet_free(&m_pkt);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }
    bool Ok() const { return m_ctx != nullptr; }
    void Frame()
    {
        const auto& in = m_clip.frames[m_n % kFrames];
        av_frame_make_writable(m_frame);
        FramePlanes planes;
        FramePlanesOf(m_clip.format, in.Data(), &planes);
        if (m_sws) {
            sws_scale(m_sws, planes.data, planes.linesize, 0, m_settings.height, m_frame->data, m_frame->linesize);
        } else {
            const uint8_t* src[4] = {planes.data[0], planes.data[1], planes.data[2], nullptr};
            av_image_copy(m_frame->data, m_frame->linesize, src, planes.linesize, AV_PIX_FMT_YUV420P, m_settings.width,
                          m_settings.height);
        }
        m_frame->pts = m_n++;
        m_frame->quality = m_ctx->global_quality;
        avcodec_send_frame(m_ctx, m_frame);
        if (avcodec_receive_packet(m_ctx, m_pkt) == 0) {
            std::copy(m_pkt->data, m_pkt->data + m_pkt->size, m_out.begin());
            av_packet_unref(m_pkt);
        }
    }

private:
    const Clip& m_clip;
    AvEncodeSettings m_settings;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_pkt = nullptr;
    SwsContext* m_sws = nullptr;
    std::vector<BYTE> m_out;
    int m_n = 0;
};

void CapEncPath(benchmark::State& state, bool send)
{
    av_log_set_level(AV_LOG_QUIET);
    CapturePath path(static_cast<int>(state.range(0)), ClipOf(static_cast<int>(state.range(1))), send);
    if (!path.Ok()) {
        state.SkipWithError("capture did not start as the clip");
        return;
    }
    for (auto _ : state)
        if (!path.Frame())
            state.SkipWithError("frame not handled");
}

void CapEnc(benchmark::State& state)
{
    CapEncPath(state, true);
}
// The capture path with sending off: the grabber copy, the two thread hand-offs of a
// frame (grabber to worker, worker to the benchmark's wait) and no encoding, i.e. what
// CapEnc costs beyond the encoder, less the smoothing of wide frames (not done when
// nothing is sent or shown).
void Handoff(benchmark::State& state)
{
    CapEncPath(state, false);
}

void Direct(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    DirectEncoder direct(static_cast<int>(state.range(0)), ClipOf(static_cast<int>(state.range(1))));
    if (!direct.Ok()) {
        state.SkipWithError("no encoder");
        return;
    }
    for (auto _ : state)
        direct.Frame();
}

// CapEnc and Direct in turn on the same frame (taking turns at going first), each timed on
// the wall clock: a busy machine's load falls on both alike, which separate runs seconds
// apart do not see. The capture path is timed from the grabber entry to the encoded
// frame's send callback (what a camera frame costs on its way out); the benchmark's own
// wait for the worker is no part of it and is reported apart as capenc_return_us_median.
// Both sides first code one second of frames untimed.
// Counters: the median and the lowest per-frame time of each, and capenc_ratio_median,
// the median of the per-frame ratios (target: at most 1.15).
void Paired(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int codec = static_cast<int>(state.range(0));
    const Clip& clip = ClipOf(static_cast<int>(state.range(1)));
    // spread 0 (the target's figure): both sides on one CPU; the worker (started by the
    // capture path, so it inherits the mask) and the direct side's thread see the same
    // core, caches and clock, and the frame's hand-off is a switch on that core.
    // spread 1: the worker where the system puts it. A run then compares two CPUs: on a
    // virtual machine the idle one the worker wakes on costs a wake-up and a cold cache
    // one run and nothing the next.
    const OneCpu oneCpu(state.range(2) == 0);
    CapturePath path(codec, clip, true);
    DirectEncoder direct(codec, clip);
    if (!path.Ok() || !direct.Ok()) {
        state.SkipWithError("capture did not start as the clip");
        return;
    }
    for (int n = 0; n < kFrames; ++n) {
        direct.Frame();
        path.Frame();
    }
    using Clock = std::chrono::steady_clock;
    PerFrameTimes times;
    std::vector<double> returnUs, capencCpuUs, directCpuUs;
    auto us = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::micro>(to - from).count();
    };
    for (auto _ : state) {
        Clock::time_point d0, d1, c0, c1;
        const auto timeDirect = [&] {
            const double cpu = ThreadCpuUs();
            d0 = Clock::now();
            direct.Frame();
            d1 = Clock::now();
            directCpuUs.push_back(ThreadCpuUs() - cpu);
        };
        const auto timeCapture = [&] {
            c0 = Clock::now();
            if (!path.Frame())
                state.SkipWithError("frame not handled");
            c1 = Clock::now();
        };
        times.InTurn(timeDirect, timeCapture);
        times.Add(us(c0, path.Sent()), us(d0, d1));
        returnUs.push_back(us(c0, c1));
        capencCpuUs.push_back(path.GrabberCpuUs() + path.WorkerCpuUs());
    }
    if (path.Encoded() != path.Frames())
        state.SkipWithError("the capture path did not encode every frame");
    times.Report(state, "capenc", "direct", "capenc_ratio_median");
    state.counters["capenc_return_us_median"] = PerFrameTimes::Median(returnUs);
    // Thread CPU per frame (grabber entry plus worker against the direct side's thread):
    // what the wall times hold beyond it is waiting to run.
    state.counters["capenc_cpu_us_median"] = PerFrameTimes::Median(capencCpuUs);
    state.counters["direct_cpu_us_median"] = PerFrameTimes::Median(directCpuUs);
    state.counters["one_cpu"] = oneCpu.Pinned() ? 1 : 0;
}

// Frames given to a fresh encoder until its first output: reported as a counter.
void Latency(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int codec = static_cast<int>(state.range(0));
    const Clip& clip = ClipOf(static_cast<int>(state.range(1)));
    const VIDEO_ENCODE_PARAM p = CameraParam();
    std::vector<BYTE> out(2 * 1024 * 1024);
    int worst = 0;
    for (auto _ : state) {
        CVideoEncoder* e = VIDEO_Encode_StartCompress(codec, &clip.format, &p);
        int in = 0;
        for (bool got = false; !got && in < kFrames; ++in) {
            VIDEO_CODE_FRAME f;
            f.pIn = clip.frames[in].Data();
            f.unInLen = static_cast<UINT>(clip.frames[in].Size());
            f.pOut = out.data();
            f.unOutLen = static_cast<UINT>(out.size());
            got = VIDEO_Encode_Compress(e, &f) && f.unOutLen > 0;
        }
        worst = std::max(worst, in);
        VIDEO_Encode_StopCompress(&e);
    }
    state.counters["frames_in_before_first_out"] = worst;
}

void Measured(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMicrosecond);
    // CPU of all threads: the capture path works on its worker, x264 may use its own.
    b->MeasureProcessCPUTime();
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (int codec : {VIDEO_CODEC_WMV9, VIDEO_CODEC_MPEG4})
        for (int w : {640, 352})
            b->Args({codec, w});
    b->ArgNames({"codec", "width"});
    Measured(b);
}

void PairedCases(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{VIDEO_CODEC_WMV9, VIDEO_CODEC_MPEG4}, {640, 352}, {0, 1}});
    b->ArgNames({"codec", "width", "spread"});
    Measured(b);
}

BENCHMARK(Wrapper)->Apply(Cases);
BENCHMARK(Direct)->Apply(Cases);
BENCHMARK(CapEnc)->Apply(Cases)->UseRealTime();  // the work is on the worker thread
BENCHMARK(Handoff)->Apply(Cases)->UseRealTime();
BENCHMARK(Paired)->Apply(PairedCases)->UseRealTime();
BENCHMARK(Latency)->Apply(Cases)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
