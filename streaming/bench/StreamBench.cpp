// The streaming library's cost against FFmpeg doing the same work alone, on one 640 x 480,
// 30 frames per second clip with a stereo tone:
// - the sender (the file player's decoding in real time, the rate control to CapFrameNum,
//   the WMV and WMA encoding, the cutting into pieces) in CPU time per second of clip,
//   against decoding the clip live and encoding as many pictures and all of the sound with
//   the same settings straight from the decoder;
// - the receiver's work (reassembly, WMV and WMA decoding into what is drawn and played)
//   against FFmpeg decoding the same frames and converting them alone: libswscale to the
//   RGB32 the window draws, libswresample to the 16-bit sound the device plays, both into
//   CAvBuffer memory as the receiver's own;
// - the memory a playing receiver takes.
// Each reports the cost per second of clip; the ratio benchmarks run both in one run. The
// receiver's work runs on the benchmark's thread on both sides, so its ratio is also given
// in that thread's CPU time, which a loaded machine hardly moves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"
#include "media/sound/NullSoundBackend.h"
#include "media/sound/SoundBackends.h"
#include "media/video/IVideoRenderTarget.h"
#include "platform/Clock.h"
#include "streaming/DmoAudioDecoder.h"
#include "streaming/DmoVideoDecoder.h"
#include "streaming/QVAVCptWith.h"
#include "streaming/QVStreamMaker.h"
#include "streaming/StreamFormats.h"
#include "streaming/StreamSettings.h"
#include "streaming/tests/TestClip.h"

namespace {

constexpr int kSeconds = 2;
constexpr int kClipFps = 30;

const std::string& Clip()
{
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / ("qvstream_bench_" + std::to_string(getpid()) + ".mkv")).string();
        TestClipSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.seconds = kSeconds;
        spec.fps = kClipFps;
        WriteTestClip(p, spec);
        std::atexit([] {
            std::filesystem::remove(
                (std::filesystem::temp_directory_path() / ("qvstream_bench_" + std::to_string(getpid()) + ".mkv")));
        });
        return p;
    }();
    return path;
}

// A clock that has always passed every time asked for: the file player hands on each
// sample at once instead of in real time.
class RushingClock : public qv::IClock {
public:
    std::uint32_t TickMs() override { return m_tick += 100000; }
    std::time_t WallSeconds() override { return 1700000000; }

private:
    std::atomic<std::uint32_t> m_tick{0};
};

// A window that shows nothing.
class NoWindow : public IVideoRenderTarget {
public:
    void GetClientRect(LONG* w, LONG* h) override { *w = *h = 0; }
    void PresentPicture(const BYTE*, int, int, int, LONG, LONG, LONG, LONG) override {}
    void OnFirstPicture() override {}
    void OnReceiveRate(int, int) override {}
};

// Waits for the end of the file the sender plays.
class EndNotify : public IMediaFileNotify {
public:
    void OnMediaTracks(BOOL, BOOL) override {}
    void OnMediaEnd() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended = true;
        m_cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [&] { return m_ended; });
        m_ended = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_ended = false;
};

struct Captured {
    std::vector<BYTE> header;
    std::vector<std::vector<BYTE>> pieces;
};

void Keep(BYTE kind, const BYTE* piece, DWORD length, BOOL, BOOL, void* owner)
{
    auto* out = static_cast<Captured*>(owner);
    if (out == nullptr)
        return;
    if (kind == qvstream::STREAM_KIND_HEADER)
        out->header.assign(piece, piece + length);
    else
        out->pieces.emplace_back(piece, piece + length);
}

// The open block that shares the clip: its end is told to `end`, its pieces go to `send`.
ST_STREAM_OPEN_PARAM OpenClip(IMediaFileNotify* end, decltype(ST_STREAM_OPEN_PARAM::pfnSend) send, void* owner)
{
    ST_STREAM_OPEN_PARAM open;
    open.dwMode = STREAM_OPEN_FILE;
    const std::string& path = Clip();
    for (std::size_t i = 0; i < path.size() && i < 255; ++i)
        open.szPath[i] = static_cast<wchar_t>(path[i]);
    open.state.pNotify = end;
    open.pfnSend = send;
    open.pSendOwner = owner;
    return open;
}

// Runs the sender over the whole clip; its pieces go to out (may be null).
void SendClip(Captured* out)
{
    static EndNotify end;
    CQVStreamMaker maker(nullptr);
    const ST_STREAM_OPEN_PARAM open = OpenClip(&end, &Keep, out);
    maker.Open(&open);
    maker.SendHeader();
    end.Wait();
    maker.Close();
}

// FFmpeg alone: decode the clip; encode `pictures` of its pictures, evenly spread, with
// wmv2 and all of its sound with wmav2, with the sender's settings. With `shown`, every
// picture is also turned into the top-down RGB32 the sharer's window draws. With `paced`,
// each packet is read when it comes due, as `ffmpeg -re` streams a file live.
void ReferenceSend(int pictures, bool shown, bool paced)
{
    AVFormatContext* format = nullptr;
    avformat_open_input(&format, Clip().c_str(), nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    AVCodecContext* dec[2] = {};
    for (int i = 0; i < 2; ++i) {
        const AVCodec* codec = avcodec_find_decoder(format->streams[i]->codecpar->codec_id);
        dec[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(dec[i], format->streams[i]->codecpar);
        dec[i]->thread_count = 1;
        avcodec_open2(dec[i], codec, nullptr);
    }
    const int videoIndex = format->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 0 : 1;
    const StreamSettings& s = StreamConfig();
    const int fps = static_cast<int>(s.CapFrameNum);
    const AVCodec* wmv2 = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    AVCodecContext* venc = avcodec_alloc_context3(wmv2);
    venc->width = 640;
    venc->height = 480;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, fps};
    venc->framerate = AVRational{fps, 1};
    venc->bit_rate = s.VideoBitrate;
    venc->gop_size = static_cast<int>(s.VideoKeyInter) * fps;
    venc->max_b_frames = 0;
    venc->thread_count = 1;
    avcodec_open2(venc, wmv2, nullptr);
    const AVCodec* wma = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVCodecContext* aenc = avcodec_alloc_context3(wma);
    aenc->sample_rate = 44100;
    av_channel_layout_default(&aenc->ch_layout, 2);
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    aenc->bit_rate = 44100;
    aenc->thread_count = 1;
    avcodec_open2(aenc, wma, nullptr);
    AVFrame* sound = av_frame_alloc();
    sound->format = AV_SAMPLE_FMT_FLTP;
    sound->nb_samples = aenc->frame_size;
    av_channel_layout_default(&sound->ch_layout, 2);
    av_frame_get_buffer(sound, 0);
    SwsContext* toRgb = nullptr;
    CAvBuffer rgb;
    rgb.Picture(AV_PIX_FMT_BGRA, 640, 480);
    int filled = 0;
    std::int64_t pts = 0;
    AVPacket* packet = av_packet_alloc();
    AVPacket* out = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int total = kSeconds * kClipFps;
    int picture = 0;
    const auto begun = std::chrono::steady_clock::now();
    while (av_read_frame(format, packet) >= 0) {
        if (paced && packet->pts != AV_NOPTS_VALUE) {
            const AVStream* stream = format->streams[packet->stream_index];
            const double at = static_cast<double>(packet->pts) * av_q2d(stream->time_base);
            std::this_thread::sleep_until(begun + std::chrono::microseconds(static_cast<std::int64_t>(at * 1e6)));
        }
        AVCodecContext* d = dec[packet->stream_index];
        avcodec_send_packet(d, packet);
        while (avcodec_receive_frame(d, frame) >= 0) {
            if (packet->stream_index == videoIndex) {
                const bool encoded = (picture + 1) * pictures / total > picture * pictures / total;
                ++picture;
                if (encoded) {
                    frame->pts = picture;
                    frame->pict_type = AV_PICTURE_TYPE_NONE;
                    avcodec_send_frame(venc, frame);
                    while (avcodec_receive_packet(venc, out) >= 0)
                        av_packet_unref(out);
                }
                if (shown) {
                    toRgb = sws_getCachedContext(toRgb, frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format), 640, 480, AV_PIX_FMT_BGRA,
                                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
                    sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, rgb.Planes(), rgb.Strides());
                }
            } else {
                const auto* pcm = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i) {
                    for (int c = 0; c < 2; ++c)
                        reinterpret_cast<float*>(sound->data[c])[filled] = pcm[2 * i + c] / 32768.0f;
                    if (++filled == aenc->frame_size) {
                        sound->pts = pts;
                        pts += filled;
                        filled = 0;
                        avcodec_send_frame(aenc, sound);
                        while (avcodec_receive_packet(aenc, out) >= 0)
                            av_packet_unref(out);
                        av_frame_make_writable(sound);
                    }
                }
            }
            av_frame_unref(frame);
        }
        av_packet_unref(packet);
    }
    sws_freeContext(toRgb);
    av_packet_free(&packet);
    av_packet_free(&out);
    av_frame_free(&frame);
    av_frame_free(&sound);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    for (auto*& d : dec)
        avcodec_free_context(&d);
    avformat_close_input(&format);
}

const Captured& Stream()
{
    static const Captured captured = [] {
        RushingClock clock;
        qv::SetDefaultClock(&clock);
        Captured c;
        SendClip(&c);
        qv::SetDefaultClock(nullptr);
        return c;
    }();
    return captured;
}

// What the receiver does with each frame, without its threads and pacing: reassembly and
// decoding into what is drawn (RGB32, in the buffer the window is shown from, as the paced
// video output decodes) and played (16-bit PCM).
class DecodeOnly : public CQVFrmMaker {
public:
    explicit DecodeOnly(const std::vector<BYTE>& header)
    {
        qvstream::StreamHeaderView view;
        qvstream::ParseStreamHeader(header.data(), header.size(), view);
        audio.Open(view.audioId, view.audioFormat, view.audioFormatLength);
        video.Open(kColourRGB32, view.videoFormat, view.videoFormatLength);
        pcm.resize(1 << 20);
    }

protected:
    HRESULT OnFrame(CNSSBuffer* frame, BYTE) override
    {
        const BYTE* p = frame->GetBuffer();
        if (p[0] == qvstream::STREAM_KIND_AUDIO) {
            DWORD n = static_cast<DWORD>(pcm.size());
            audio.Decode(p + qvstream::kAudioHead, frame->GetLength() - qvstream::kAudioHead, pcm.data(), &n);
        } else {
            video.Decode(p + qvstream::kVideoHead, frame->GetLength() - qvstream::kVideoHead, &picture);
        }
        return S_OK;
    }

private:
    CDmoAudioDecoder audio;
    CDmoVideoDecoder video;
    CAvBuffer picture;
    std::vector<BYTE> pcm;
};

// FFmpeg alone: decode the same WMV and WMA frames into what is drawn and played.
void ReferenceReceive(const Captured& c)
{
    // The frames, put together from the pieces without the library.
    std::vector<std::vector<BYTE>> frames;
    for (const auto& piece : c.pieces) {
        if (piece[1] == 0)
            frames.emplace_back(piece.begin() + 6, piece.end());
        else if (!frames.empty())
            frames.back().insert(frames.back().end(), piece.begin() + 4, piece.end());
    }
    qvstream::StreamHeaderView view;
    qvstream::ParseStreamHeader(c.header.data(), c.header.size(), view);
    AVCodecContext* v = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_WMV2));
    v->width = 640;
    v->height = 480;
    v->thread_count = 1;
    v->extradata = static_cast<std::uint8_t*>(av_mallocz(view.videoFormatLength - 88 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(v->extradata, view.videoFormat + 88, view.videoFormatLength - 88);
    v->extradata_size = static_cast<int>(view.videoFormatLength - 88);
    avcodec_open2(v, nullptr, nullptr);
    AVCodecContext* a = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_WMAV2));
    a->sample_rate = 44100;
    av_channel_layout_default(&a->ch_layout, 2);
    a->block_align = view.audioFormat[12] | view.audioFormat[13] << 8;
    a->bit_rate =
        static_cast<std::int64_t>(view.audioFormat[8] | view.audioFormat[9] << 8 | view.audioFormat[10] << 16) * 8;
    a->extradata = static_cast<std::uint8_t*>(av_mallocz(view.audioFormatLength - 18 + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(a->extradata, view.audioFormat + 18, view.audioFormatLength - 18);
    a->extradata_size = static_cast<int>(view.audioFormatLength - 18);
    avcodec_open2(a, nullptr, nullptr);
    SwrContext* toS16 = nullptr;
    swr_alloc_set_opts2(&toS16, &a->ch_layout, AV_SAMPLE_FMT_S16, a->sample_rate, &a->ch_layout, a->sample_fmt,
                        a->sample_rate, 0, nullptr);
    swr_init(toS16);
    SwsContext* toRgb = nullptr;
    CAvBuffer picture;
    picture.Picture(AV_PIX_FMT_BGRA, 640, 480);
    CAvBuffer pcm;
    const std::size_t pcmBytes = 1 << 20;
    pcm.Bytes(pcmBytes);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& f : frames) {
        const bool audio = f[0] == qvstream::STREAM_KIND_AUDIO;
        const std::size_t head = audio ? qvstream::kAudioHead : qvstream::kVideoHead;
        av_new_packet(packet, static_cast<int>(f.size() - head));
        std::memcpy(packet->data, f.data() + head, f.size() - head);
        AVCodecContext* d = audio ? a : v;
        avcodec_send_packet(d, packet);
        while (avcodec_receive_frame(d, frame) >= 0) {
            if (audio) {
                std::uint8_t* out[1] = {pcm.Data()};
                const auto** in = const_cast<const std::uint8_t**>(frame->extended_data);
                swr_convert(toS16, out, static_cast<int>(pcmBytes / 4), in, frame->nb_samples);
            } else {
                const auto from = static_cast<AVPixelFormat>(frame->format);
                toRgb = sws_getCachedContext(toRgb, frame->width, frame->height, from, frame->width, frame->height,
                                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, picture.Planes(), picture.Strides());
            }
            av_frame_unref(frame);
        }
        av_packet_unref(packet);
    }
    swr_free(&toS16);
    sws_freeContext(toRgb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
}

double CpuMs(clockid_t which)
{
    timespec t{};
    clock_gettime(which, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    return CpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

double ThreadCpuMs()
{
    return CpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// The sharer's own window, as large as the clip; it draws nothing.
class ClipWindow : public NoWindow {
public:
    void GetClientRect(LONG* w, LONG* h) override
    {
        *w = 640;
        *h = 480;
    }
};

// Counts the pictures the sender hands on.
void CountPictures(BYTE kind, const BYTE*, DWORD, BOOL first, BOOL, void* owner)
{
    if (first && (kind == qvstream::STREAM_KIND_VIDEO || kind == qvstream::STREAM_KIND_VIDEO_KEY))
        ++*static_cast<std::atomic<int>*>(owner);
}

// The sender as a sharer runs it: the clip plays in real time, again and again. Its cost
// is the CPU time its threads take per second of clip, so the waits that pace the playback
// cost nothing. The rate control has measured the input before the first pass counts (its
// first five seconds assume 25 pictures a second). FFmpeg alone does the same work on the
// same clip meanwhile, on the bench's thread: decoding, encoding as many pictures as the
// sender encoded in the pass before and all of the sound. The ratio is taken against
// FFmpeg streaming the clip live as `ffmpeg -re` does (work that waits between samples
// finds colder caches than work done in one burst); the burst's figures are given beside.
// Argument 0: the streaming alone (no sound device, no window). Argument 1: with the
// sharer's own playback, the sound on a sound device (the null one, paced like a sound
// card) and the pictures in a window; FFmpeg then also turns every picture into what the
// window draws, but plays no sound (it has no sound device of its own), so the difference
// of the two sender figures is the local playback's cost.
void BM_SendRatio(benchmark::State& state)
{
    const bool shown = state.range(0) != 0;
    StreamSettings& settings = StreamConfig();
    const StreamSettings kept = settings;
    settings.HeadSkip = 0;  // a pass starts at the clip's first picture
    CNullSoundBackend speaker;
    SetDefaultSoundBackend(&speaker);
    EndNotify end;
    ClipWindow window;
    std::atomic<int> pictures{0};
    std::vector<double> ours, live, burst, rate;
    {
        CQVStreamMaker maker(nullptr);
        maker.SetLocalSoundDevice(shown ? 0 : -1);
        ST_STREAM_OPEN_PARAM open = OpenClip(&end, &CountPictures, &pictures);
        open.state.pVideoWnd = shown ? &window : nullptr;
        maker.Open(&open);
        maker.SendHeader();
        auto again = [&] {
            ST_STREAM_MEDIA_STATE from = open.state;
            from.dPosition = 0;
            maker.MediaControl(&from, STREAM_CTRL_SET_POSITION);
        };
        const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (std::chrono::steady_clock::now() < warm) {
            pictures = 0;
            end.Wait();
            again();
        }
        end.Wait();
        for (auto _ : state) {
            // FFmpeg works on this thread while the pass plays; the sender's cost is what
            // the other threads take meanwhile.
            const int sent = pictures.exchange(0);
            again();
            const double p0 = ProcessCpuMs(), m0 = ThreadCpuMs();
            ReferenceSend(sent, shown, true);
            const double m1 = ThreadCpuMs();
            ReferenceSend(sent, shown, false);
            const double m2 = ThreadCpuMs();
            end.Wait();
            const double p1 = ProcessCpuMs(), m3 = ThreadCpuMs();
            ours.push_back(((p1 - p0) - (m3 - m0)) / kSeconds);
            live.push_back((m1 - m0) / kSeconds);
            burst.push_back((m2 - m1) / kSeconds);
            rate.push_back(static_cast<double>(sent) / kSeconds);
        }
        maker.Close();
    }
    SetDefaultSoundBackend(nullptr);
    settings = kept;
    for (auto* v : {&ours, &live, &burst, &rate})
        std::sort(v->begin(), v->end());
    const std::size_t mid = ours.size() / 2;
    state.counters["pictures_per_s"] = rate[mid];
    state.counters["sender_ms_per_s_min"] = ours.front();
    state.counters["sender_ms_per_s_median"] = ours[mid];
    state.counters["ffmpeg_ms_per_s_min"] = live.front();
    state.counters["ffmpeg_ms_per_s_median"] = live[mid];
    state.counters["ratio_min"] = ours.front() / live.front();
    state.counters["ratio_median"] = ours[mid] / live[mid];
    state.counters["burst_ms_per_s_median"] = burst[mid];
    state.counters["burst_ratio_median"] = ours[mid] / burst[mid];
}
BENCHMARK(BM_SendRatio)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_ReceiveRatio(benchmark::State& state)
{
    const Captured& c = Stream();
    std::vector<double> ours, reference, cpuRatio;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMs();
        {
            DecodeOnly receiver(c.header);
            for (const auto& piece : c.pieces)
                receiver.OnData(piece.data(), piece.size());
        }
        auto t1 = std::chrono::steady_clock::now();
        const double c1 = ThreadCpuMs();
        ReferenceReceive(c);
        auto t2 = std::chrono::steady_clock::now();
        const double c2 = ThreadCpuMs();
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / kSeconds);
        reference.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count() / kSeconds);
        cpuRatio.push_back((c1 - c0) / (c2 - c1));
    }
    std::sort(cpuRatio.begin(), cpuRatio.end());
    state.counters["cpu_ratio_min"] = cpuRatio.front();
    state.counters["cpu_ratio_median"] = cpuRatio[cpuRatio.size() / 2];
    std::sort(ours.begin(), ours.end());
    std::sort(reference.begin(), reference.end());
    state.counters["receiver_ms_per_s_min"] = ours.front();
    state.counters["ffmpeg_ms_per_s_min"] = reference.front();
    state.counters["ratio_min"] = ours.front() / reference.front();
    state.counters["ratio_median"] = ours[ours.size() / 2] / reference[reference.size() / 2];
}
BENCHMARK(BM_ReceiveRatio)->Iterations(10)->Unit(benchmark::kMillisecond);

long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// A receiver that plays the stream on the null sound device, its threads running.
void BM_ReceiverMemory(benchmark::State& state)
{
    const Captured& c = Stream();
    CNullSoundBackend silence(false);
    SetDefaultSoundBackend(&silence);
    long grown = 0;
    for (auto _ : state) {
        const long before = RssKb();
        auto receiver = std::make_unique<CQVAVCptWith>();
        NoWindow window;
        receiver->SetPlayer(&window, 0);
        receiver->Open(c.header.data(), c.header.size());
        for (const auto& piece : c.pieces)
            receiver->OnData(piece.data(), piece.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        grown = std::max(grown, RssKb() - before);
        receiver.reset();
    }
    SetDefaultSoundBackend(nullptr);
    state.counters["receiver_MB"] = static_cast<double>(grown) / 1024.0;
}
BENCHMARK(BM_ReceiverMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
