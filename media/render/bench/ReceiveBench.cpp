// Receive cost of one member's stream at 352x288, 15 frames/s: a real encoded stream (the
// test-pattern camera's picture through the capture path's encode stage, both codec
// types) written frame by frame into a render-decode object, which queues, decodes,
// converts to the window's RGB32 and presents each picture (into a window that copies it,
// as the client's window does). Against it, FFmpeg alone on the same frames: libavcodec
// decoding with the same settings (one thread, low delay) and libswscale converting to the
// same RGB32 with the same filter. Target: at most 1.3x.
//
// Each iteration plays the whole clip through both, one after the other, so both see the
// same machine load. Time is CPU time, per frame: for ours the writer's time in Write plus
// all the render thread's time (read by the window at each picture, so the waking, queue
// handling and drawing count, and telling the benchmark's waiting thread of the frame);
// for FFmpeg the calling thread's time. "ratio" is ours over FFmpeg's, "stream_cpu_pct"
// the share of one core a 15 frames/s stream takes, "write_us" the writer's part of ours,
// "present_us" the window's copy of the picture in it.
//
// spread 0: the render thread and FFmpeg's side on one CPU (see OneCpu), the fair
// comparison of the work; spread 1: the render thread where the system puts it, which adds
// a cross-core wake-up and colder caches to each frame (on a virtual machine, tens of us).
//
// BM_DecodeConvert splits the hand-off out: the same decoder object the render thread uses
// (VIDEO_Decode_*, into the bottom-up RGB32 the window gets), called on the benchmark's
// thread, against FFmpeg on the same thread. What BM_ReceiveStream has on top of it is
// the queue, the waking of the render thread and the window's copy for each frame, about
// the same time per frame whatever the codec, so it weighs most on the codec that decodes
// fastest.

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"
#include "media/devices/TestPattern.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/render/VideoRenderDec.h"
#include "media/video/IVideoRenderTarget.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoFrameEncoder.h"
#include "media/video/bench/OneCpu.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kFrames = 30;  // two seconds at 15 frames/s, a key frame first
constexpr int kRate = 15;

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// The encoded stream with its frame headers, as a receiver reassembles it.
const std::vector<std::vector<BYTE>>& Stream(int codecRow)
{
    static std::vector<std::vector<BYTE>> streams[4];
    auto& frames = streams[codecRow];
    if (!frames.empty())
        return frames;
    CVideoFrameEncoder encoder;
    VIDEO_ENCODE_PARAM p;
    p.EncodeMode = VIDEO_ENCODE_VBR;
    p.nFrameRate = kRate;
    p.nKeyFrameInterval = kFrames * 2;
    p.nQuantQuality = 80;
    p.nQuality = 80;
    p.nBitRate = 400000;
    p.nComplexity = 1;
    encoder.Open(MakeFormat(kWidth, kHeight, kFourCC_I420, 12), codecRow, p);
    std::vector<BYTE> picture(TestPattern::FrameBytes(kFourCC_I420, kWidth, kHeight));
    for (int n = 0; n < kFrames; ++n) {
        TestPattern::Draw(kFourCC_I420, kWidth, kHeight, TestPatternInfo{static_cast<std::uint32_t>(n), "Bench", 0},
                          picture.data(), picture.size());
        encoder.Encode(picture.data(), static_cast<int>(picture.size()),
                       [&](const BYTE* f, int length, bool) { frames.emplace_back(f, f + length); });
    }
    return frames;
}

// What the client's video window does on the render thread: copies each picture, row by
// row top-down, into a picture of its own kept from frame to frame (the UI thread paints
// that one later).
class CopyingWindow : public IVideoRenderTarget {
public:
    void GetClientRect(LONG* width, LONG* height) override
    {
        *width = kWidth;
        *height = kHeight;
    }
    void PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG, LONG, LONG, LONG) override
    {
        const double start = ThreadCpuSeconds();
        m_picture.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(m_picture.data() + static_cast<size_t>(y) * width * 4,
                        rgb32 + static_cast<std::ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
        benchmark::DoNotOptimize(m_picture.data());
        const double end = ThreadCpuSeconds();
        m_presentCpu = m_presentCpu.load() + (end - start);
        m_renderCpu = end;
    }
    void OnFirstPicture() override {}
    void OnReceiveRate(int, int) override {}

    // The render thread's CPU time at its last picture.
    double RenderCpu() const { return m_renderCpu.load(); }
    // The render thread's CPU time in the copies so far.
    double PresentCpu() const { return m_presentCpu.load(); }

private:
    std::vector<BYTE> m_picture;
    std::atomic<double> m_renderCpu{0};
    std::atomic<double> m_presentCpu{0};  // written by the render thread only
};

// FFmpeg alone: the codec's own bytes (framing stripped) into libavcodec, libswscale to
// RGB32.
class FfmpegReceiver {
public:
    explicit FfmpegReceiver(int codecType) : m_codecType(codecType)
    {
        const AVCodec* codec = avcodec_find_decoder(codecType == 1 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
        m_ctx = avcodec_alloc_context3(codec);
        m_ctx->thread_count = 1;
        m_ctx->thread_type = FF_THREAD_SLICE;
        m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        avcodec_open2(m_ctx, codec, nullptr);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        m_rgb.Picture(AV_PIX_FMT_BGR0, kWidth, kHeight);
    }
    ~FfmpegReceiver()
    {
        sws_freeContext(m_sws);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_ctx);
    }

    void Receive(const std::vector<BYTE>& frame)
    {
        VideoFrameHeader h;
        h.Read(frame.data(), static_cast<int>(frame.size()));
        const BYTE* data = frame.data() + h.Size();
        int size = static_cast<int>(frame.size()) - h.Size();
        if (m_codecType == 1) {
            // 'I', u32 length, parameter sets, picture (contiguous, Annex B) or 'P', picture.
            const int skip = data[0] == 'I' ? 5 : 1;
            data += skip;
            size -= skip;
        } else {
            ++data;  // the sender's input kind
            --size;
        }
        m_input.assign(data, data + size);
        m_input.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_packet->data = m_input.data();
        m_packet->size = size;
        if (avcodec_send_packet(m_ctx, m_packet) < 0)
            return;
        if (avcodec_receive_frame(m_ctx, m_frame) < 0)
            return;
        if (!m_sws)
            m_sws = sws_getContext(m_frame->width, m_frame->height, static_cast<AVPixelFormat>(m_frame->format), kWidth,
                                   kHeight, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, m_rgb.Planes(), m_rgb.Strides());
        benchmark::DoNotOptimize(m_rgb.Data());
    }

private:
    int m_codecType;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_sws = nullptr;
    std::vector<BYTE> m_input;
    CAvBuffer m_rgb;
};

// The counters both comparisons give; times are totals over `played` frames.
void Report(benchmark::State& state, int codecType, double ours, double theirs, std::int64_t played)
{
    const double oursPerFrame = ours / static_cast<double>(played);
    const double theirsPerFrame = theirs / static_cast<double>(played);
    state.counters["ours_us_per_frame"] = oursPerFrame * 1e6;
    state.counters["ffmpeg_us_per_frame"] = theirsPerFrame * 1e6;
    state.counters["ratio"] = theirsPerFrame > 0 ? oursPerFrame / theirsPerFrame : 0;
    state.SetLabel(codecType == 1 ? "H.264 (type 1)" : "MPEG-4 (type 2)");
}

void BM_ReceiveStream(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int row = static_cast<int>(state.range(0));
    const int codecType = row < 2 ? 2 : 1;
    const auto& frames = Stream(row);
    if (frames.size() != kFrames) {
        state.SkipWithError("the encoder gave no stream");
        return;
    }
    // Spread: the render thread wherever the system puts it, as in a client. Else it
    // (started below, so it inherits the mask) and FFmpeg's side share one CPU: both decode
    // on the same core's caches and clock, and the render thread's wake-up is a switch on
    // that core.
    const bool spread = state.range(1) != 0;
    const OneCpu oneCpu(!spread);
    CopyingWindow window;
    CVideoRenderDec render;
    render.StartRender(&window);
    FfmpegReceiver ffmpeg(codecType);
    std::uint64_t done = 0;
    double ours = 0;
    double theirs = 0;
    double written = 0;
    std::int64_t played = 0;
    // One pass first, so that both start from a decoder that has seen the stream.
    for (const auto& f : frames) {
        render.Write(f.data(), static_cast<int>(f.size()));
        render.WaitFramesDone(++done, 60000);
        ffmpeg.Receive(f);
    }
    const double presentStart = window.PresentCpu();
    for (auto _ : state) {
        const double renderStart = window.RenderCpu();
        double writing = 0;
        for (const auto& f : frames) {
            // A receiver writes a frame every 66 ms; the render thread is done with each
            // long before the next.
            const double w0 = ThreadCpuSeconds();
            render.Write(f.data(), static_cast<int>(f.size()));
            writing += ThreadCpuSeconds() - w0;
            // Waited for, sleeping as a receiver does between frames (polling would take
            // a core, or a sibling hardware thread of the render thread's, from it).
            if (!render.WaitFramesDone(++done, 60000)) {
                state.SkipWithError("a frame was not rendered");
                return;
            }
        }
        const double pass = writing + window.RenderCpu() - renderStart;
        const double t0 = ThreadCpuSeconds();
        for (const auto& f : frames)
            ffmpeg.Receive(f);
        theirs += ThreadCpuSeconds() - t0;
        ours += pass;
        written += writing;
        played += kFrames;
        state.SetIterationTime(pass);
    }
    render.StopRender();
    Report(state, codecType, ours, theirs, played);
    state.counters["stream_cpu_pct"] = ours / static_cast<double>(played) * kRate * 100;
    state.counters["write_us"] = written / static_cast<double>(played) * 1e6;
    state.counters["present_us"] = (window.PresentCpu() - presentStart) / static_cast<double>(played) * 1e6;
    state.counters["one_cpu"] = oneCpu.Pinned() ? 1 : 0;
}

// The render thread's decoder alone: header off, decoded and converted into the picture
// format the renderer asks for (bottom-up RGB32).
class DirectDecoder {
public:
    explicit DirectDecoder(int codecType)
    {
        BITMAPINFOHEADER format{};
        format.biSize = sizeof(format);
        format.biWidth = kWidth;
        format.biHeight = kHeight;
        format.biPlanes = 1;
        format.biBitCount = 32;
        format.biCompression = BI_RGB;
        m_decoder = VIDEO_Decode_StartDecompress(codecType, &format);
        m_picture.resize(static_cast<size_t>(FrameBytes(format)));
    }
    ~DirectDecoder() { VIDEO_Decode_StopDecompress(&m_decoder); }
    DirectDecoder(const DirectDecoder&) = delete;
    DirectDecoder& operator=(const DirectDecoder&) = delete;

    bool IsOpen() const { return m_decoder != nullptr; }

    void Receive(const std::vector<BYTE>& frame)
    {
        VideoFrameHeader h;
        h.Read(frame.data(), static_cast<int>(frame.size()));
        VIDEO_CODE_FRAME code;
        code.pIn = frame.data() + h.Size();
        code.unInLen = static_cast<UINT>(frame.size() - h.Size());
        code.pOut = m_picture.data();
        code.unOutLen = static_cast<UINT>(m_picture.size());
        VIDEO_Decode_Decompress(m_decoder, &code);
        benchmark::DoNotOptimize(m_picture.data());
    }

private:
    CVideoDecoder* m_decoder = nullptr;
    std::vector<BYTE> m_picture;
};

void BM_DecodeConvert(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int row = static_cast<int>(state.range(0));
    const int codecType = row < 2 ? 2 : 1;
    const auto& frames = Stream(row);
    DirectDecoder ours(codecType);
    if (frames.size() != kFrames || !ours.IsOpen()) {
        state.SkipWithError("no stream or no decoder");
        return;
    }
    FfmpegReceiver ffmpeg(codecType);
    for (const auto& f : frames) {
        ours.Receive(f);
        ffmpeg.Receive(f);
    }
    double oursTime = 0;
    double theirs = 0;
    std::int64_t played = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        for (const auto& f : frames)
            ours.Receive(f);
        const double t1 = ThreadCpuSeconds();
        for (const auto& f : frames)
            ffmpeg.Receive(f);
        theirs += ThreadCpuSeconds() - t1;
        oursTime += t1 - t0;
        played += kFrames;
        state.SetIterationTime(t1 - t0);
    }
    Report(state, codecType, oursTime, theirs, played);
}

}  // namespace

// Encoder table rows: 0 MPEG-4, 2 H.264.
BENCHMARK(BM_ReceiveStream)
    ->ArgsProduct({{0, 2}, {0, 1}})
    ->ArgNames({"row", "spread"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_DecodeConvert)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
