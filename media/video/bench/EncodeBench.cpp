// Encoding cost per frame through the capture path's encode stage against libavcodec driven
// directly with the same settings on the same frames (a moving test picture in the
// capture layouts: YUY2 at 640x480, I420 at 352x288), for both codec types; target: the
// wrapper within 1.15x. Plus the encoder latency: frames in before the first frame out
// (must be 1). Run with --benchmark_repetitions to see min and median.
//
// CapEnc: the whole capture-to-encoded-frame path of a camera frame (grabber copy into
// the one-frame queue, worker wake-up, smoothing of wide frames, decimation, encode stage,
// send callback) against the same Direct figures. On a busy machine its wall time also
// holds the worker's wake-up wait; the CPU column is its cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "media/devices/V4l2VirtualDevice.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/imgfx/FramePlanes.h"
#include "media/video/VideoCapEncDS.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoEncoderMpeg4RF.h"
#include "media/video/VideoEncoderWMV9.h"
#include "media/video/VideoFrameEncoder.h"
#include "media/video/Wmv9Encoder.h"
#include "media/video/tests/TestPattern.h"

namespace {

constexpr int kFrames = 30;  // one second at 30 frames/s, looped

struct Clip {
    BITMAPINFOHEADER format;
    std::vector<std::vector<BYTE>> frames;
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
            c.frames.push_back(w == 640 ? testpattern::Convert(i420, w, h, c.format) : i420);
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
        if (!encoder.Encode(in.data(), static_cast<int>(in.size()), [&](const BYTE*, int length, bool) { bytes += length; }))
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

void CapEnc(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int codec = static_cast<int>(state.range(0));
    const Clip& clip = ClipOf(static_cast<int>(state.range(1)));
    CV4l2VirtualIo io;
    io.AddDevice("/dev/video0", std::make_shared<QuietCamera>());
    long bytes = 0;
    CVideoCapEncDS capenc(&bytes, [](void* user, const char*, int length, int) { *static_cast<long*>(user) += length; },
                          qv::DefaultClock(), &io);
    const VIDEO_ENCODE_PARAM p = CameraParam();
    ST_CAPENC_PARAM request{0, clip.format.biWidth, AbsHeight(clip.format), 0, codec == VIDEO_CODEC_WMV9 ? 2 : 0,
                            p.EncodeMode, p.nFrameRate, p.nQuantQuality, p.nBitRate, 0, p.nKeyFrameInterval,
                            p.nComplexity};
    capenc.EnableSend(1);
    if (!capenc.StartCapture(&request) || !capenc.HasEncoder() ||
        capenc.CaptureFormat().biCompression != clip.format.biCompression) {
        state.SkipWithError("capture did not start as the clip");
        return;
    }
    std::uint64_t n = 0;
    for (auto _ : state) {
        const auto& in = clip.frames[n % kFrames];
        capenc.OnCaptureData(0, const_cast<BYTE*>(in.data()), static_cast<long>(in.size()));
        if (!capenc.WaitFramesProcessed(++n, 10000)) state.SkipWithError("frame not handled");
    }
    capenc.StopCapture();
    benchmark::DoNotOptimize(bytes);
}

// libavcodec alone: the same codec and options, the same conversion of the input.
void Direct(benchmark::State& state)
{
    av_log_set_level(AV_LOG_QUIET);
    const int codec = static_cast<int>(state.range(0));
    const Clip& clip = ClipOf(static_cast<int>(state.range(1)));
    const AvEncodeSettings s = SettingsFor(codec, clip.format);
    // The same settings; the per-frame path below is plain libavcodec and libswscale.
    AVCodecContext* ctx = CAvVideoEncoder::OpenContext(s);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = s.width;
    frame->height = s.height;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    const AVPixelFormat inFormat = PixelFormatOf(clip.format);
    SwsContext* sws = inFormat == AV_PIX_FMT_YUV420P ? nullptr
                                                     : sws_getContext(s.width, s.height, inFormat, s.width, s.height,
                                                                      AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<BYTE> out(2 * 1024 * 1024);
    int n = 0;
    for (auto _ : state) {
        const auto& in = clip.frames[n % kFrames];
        av_frame_make_writable(frame);
        FramePlanes planes;
        FramePlanesOf(clip.format, in.data(), &planes);
        if (sws) {
            sws_scale(sws, planes.data, planes.linesize, 0, s.height, frame->data, frame->linesize);
        } else {
            const uint8_t* src[4] = {planes.data[0], planes.data[1], planes.data[2], nullptr};
            av_image_copy(frame->data, frame->linesize, src, planes.linesize, AV_PIX_FMT_YUV420P, s.width, s.height);
        }
        frame->pts = n++;
        frame->quality = ctx->global_quality;
        avcodec_send_frame(ctx, frame);
        if (avcodec_receive_packet(ctx, pkt) == 0) {
            std::copy(pkt->data, pkt->data + pkt->size, out.begin());
            av_packet_unref(pkt);
        }
    }
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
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
            f.pIn = clip.frames[in].data();
            f.unInLen = static_cast<UINT>(clip.frames[in].size());
            f.pOut = out.data();
            f.unOutLen = static_cast<UINT>(out.size());
            got = VIDEO_Encode_Compress(e, &f) && f.unOutLen > 0;
        }
        worst = std::max(worst, in);
        VIDEO_Encode_StopCompress(&e);
    }
    state.counters["frames_in_before_first_out"] = worst;
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (int codec : {VIDEO_CODEC_WMV9, VIDEO_CODEC_MPEG4})
        for (int w : {640, 352}) b->Args({codec, w});
    b->ArgNames({"codec", "width"});
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Unit(benchmark::kMicrosecond);
    // CPU of all threads: the capture path works on its worker, x264 may use its own.
    b->MeasureProcessCPUTime();
}

BENCHMARK(Wrapper)->Apply(Cases);
BENCHMARK(Direct)->Apply(Cases);
BENCHMARK(CapEnc)->Apply(Cases)->UseRealTime();  // the work is on the worker thread
BENCHMARK(Latency)->Apply(Cases)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
