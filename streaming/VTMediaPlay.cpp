/*
 * Opens a media file with libavformat, picks its best sound and picture streams, and runs one play
 * thread per open file that demuxes, decodes and hands each sample on when it falls due. OpenMedia
 * builds a Graph, fills the caller's block with the output formats and starts Graph::Run. Control
 * and CloseMedia steer that thread through the Graph's mutex and condition variable by setting
 * state, seek requests, balance, window and quit. Run reads packets, and HandleFrame converts each
 * decoded frame (FollowSound for sound, TakePicture for pictures). WaitDue then holds the frame
 * until it is due, after which the callbacks, the local speaker and the window get it. The
 * decoders and buffers belong to the play thread; only the members under lock are shared with
 * callers.
 */
#include "streaming/VTMediaPlay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "common/AvBuffer.h"
#include "common/TraceLog.h"
#include "media/video/IVideoRenderTarget.h"
#include "platform/Clock.h"
#include "streaming/DmoTypes.h"
#include "streaming/QVAudioPlayer.h"
#include "streaming/StreamSettings.h"

namespace {
// Output sound is at most this rate; a file at a higher rate is resampled down to it.
constexpr int kMaxRate = 48000;
// Sound of more channels, or pictures larger, than any file a member shares: refused.
constexpr int kMostChannels = 64;
// This also bounds a window rectangle: its edges may lie this far left of or above the client
// area, and up to twice this far right or below.
constexpr int kMostSide = 8192;
// The balance's limit either way, in hundredths of a dB: 10,000 turns a side down by 100 dB.
constexpr int kBalanceMost = 10000;
// A sample due this soon goes on with the one just woken for: one wake-up serves sound
// and picture that fall close together. Stamps come from the file, not from this.
constexpr std::int32_t kHandOnEarlyMs = 10;
}  // namespace

// One open file: the demuxer, the two decoders and the play thread.
struct Graph {
    // The caller's block. The play thread reads the callbacks, the window target and the notify
    // from it, so it must outlive the thread.
    ST_PLAY_PARAM* param = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* audio = nullptr;
    AVCodecContext* video = nullptr;
    // Indexes into format->streams; -1 when the file has no sound or picture that plays, and Run
    // then ignores that stream's packets.
    int audioStream = -1;
    int videoStream = -1;
    // The converter follows the decoded sound, which a file may change midway (streams put
    // back to back); what comes out stays what was declared at open.
    SwrContext* resampler = nullptr;
    bool pcmAsDecoded = false;  // the sound as decoded is the output: no converter
    bool soundKnown = false;    // the converter was chosen for the sound below
    // The sound the converter was built for; a frame with a different format, rate or layout makes
    // FollowSound rebuild it.
    int soundFormat = 0;
    int soundRate = 0;
    AVChannelLayout soundLayout{};
    int pictureWidth = 0;  // the last picture decoded, to tell a change once
    int pictureHeight = 0;
    SwsContext* toYuv = nullptr;
    SwsContext* toRgb32 = nullptr;
    // The output picture size: the stream's size at open rounded down to even, fixed for the whole
    // file so the declared format stays true.
    int width = 0;
    int height = 0;
    // The declared sound output: the file's rate capped at kMaxRate and its channels capped at
    // two, always 16-bit.
    int outRate = 0;
    int outChannels = 0;
    CAvBuffer picture;  // I420, packed, as the sender takes it
    CAvBuffer scaled;   // I420 as libswscale writes it, before it is packed
    CAvBuffer shown;    // top-down RGB32 for the sharer's window
    CAvBuffer pcm;
    std::vector<BYTE> heard;  // the sharer's own sound with the balance applied
    // Reused for every read and every decoded frame; each is unref'd after use.
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    CQVAudioPlayer speaker;  // the sharer's own sound of the file

    std::mutex lock;  // guards the members below
    std::condition_variable changed;
    // Control sets this; WaitDue lets samples out only while it is 0.
    int state = 2;  // 0 running, 1 paused, 2 stopped
    bool quit = false;
    bool seekPending = false;
    double seekTo = 0;           // seconds
    double position = 0;         // seconds of the last sample handed on
    // Samples are stamped and timed against this: a sample at t seconds is due at baseTick +
    // t*1000.
    std::uint32_t baseTick = 0;  // tick at which position 0 played (while running)
    int balance = 0;             // of the sharer's own sound: -10,000 left ... 10,000 right
    // Where pictures go; unset: the whole client area.
    std::optional<STREAM_RECT> window;
    // Set by Run when reading fails; a seek clears it.
    bool ended = false;
    std::thread thread;

    // The play thread must be joined first, as CloseMedia does. When OpenMedia fails midway, its
    // unique_ptr frees the partly built Graph through this same path.
    ~Graph()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        swr_free(&resampler);
        av_channel_layout_uninit(&soundLayout);
        sws_freeContext(toYuv);
        sws_freeContext(toRgb32);
        avformat_close_input(&format);
    }

    void Run();
    bool WaitDue(double seconds);
    bool FollowSound(int format, int rate, const AVChannelLayout& layout);
    bool TakePicture();
    void HandleFrame(bool isAudio);
};

namespace {

// The balance of the sharer's own sound, as a sound renderer takes it: hundredths of a dB
// off the other side; out of range is refused and changes nothing. g.lock held.
BOOL SetBalanceLocked(Graph& g, int balance)
{
    // For example, 12,000 is refused and the earlier balance stays.
    if (balance < -kBalanceMost || balance > kBalanceMost) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CVTMediaPlay::Control() balance %d refused\n", balance);
        return FALSE;
    }
    g.balance = balance;
    return TRUE;
}

// Stereo 16-bit sound with one side turned down by the balance.
void ApplyBalance(std::vector<BYTE>& pcm, int balance)
{
    // The gain of the turned-down side is 10^(-|b|/2000), since b is in hundredths of a dB; a
    // balance of 2,000 (20 dB) gives 0.1.
    const double gain = std::pow(10.0, -std::abs(balance) / 2000.0);
    // A positive balance turns the left (first) sample of each frame down, and a negative one
    // turns the right down.
    const std::size_t side = balance > 0 ? 0 : 1;
    // Steps one stereo frame (4 bytes) at a time from byte 0 or 2; the i + 1 check stops before a
    // trailing partial sample.
    for (std::size_t i = side * 2; i + 1 < pcm.size(); i += 4) {
        const auto v = static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8);
        // The gain is at most 1, so the scaled value still fits in 16 bits.
        const auto scaled = static_cast<std::int16_t>(std::lround(v * gain));
        pcm[i] = static_cast<BYTE>(scaled & 0xFF);
        pcm[i + 1] = static_cast<BYTE>((scaled >> 8) & 0xFF);
    }
}

// Opens a decoder for one stream from its parameters. Returns null when no decoder exists or
// opening fails, and the half-made context is freed.
AVCodecContext* OpenDecoder(AVFormatContext* format, int stream)
{
    const AVCodecParameters* par = format->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context && avcodec_parameters_to_context(context, par) >= 0) {
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) >= 0)
            return context;
    }
    avcodec_free_context(&context);
    return nullptr;
}

}  // namespace

CVTMediaPlay::~CVTMediaPlay() = default;

BOOL CVTMediaPlay::OpenMedia(ST_PLAY_PARAM* param)
{
    if (param == nullptr)
        return FALSE;
    // The Graph stays in the unique_ptr until the end, so every early FALSE frees it and the block
    // gets no graph.
    auto graph = std::make_unique<Graph>();
    graph->param = param;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVTMediaPlay::OpenMedia() 1\n");
    if (avformat_open_input(&graph->format, param->path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(graph->format, nullptr) < 0)
        return FALSE;
    graph->packet = av_packet_alloc();
    graph->frame = av_frame_alloc();
    if (!graph->packet || !graph->frame)
        return FALSE;
    graph->audioStream = av_find_best_stream(graph->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (graph->audioStream >= 0)
        graph->audio = OpenDecoder(graph->format, graph->audioStream);
    bool soundPlays = false;
    // For example, 96 kHz 6-channel sound comes out at 48 kHz stereo, while 22,050 Hz mono stays
    // as it is.
    if (graph->audio && graph->audio->sample_rate > 0 && graph->audio->ch_layout.nb_channels > 0) {
        graph->outRate = std::min(graph->audio->sample_rate, kMaxRate);
        graph->outChannels = std::min(graph->audio->ch_layout.nb_channels, 2);
        // Checking the decoder's declared sound here drops a sound that cannot be converted at
        // open, rather than on every frame.
        soundPlays = graph->FollowSound(graph->audio->sample_fmt, graph->audio->sample_rate, graph->audio->ch_layout);
    }
    if (soundPlays) {
        // This is the format every sound callback and the speaker get. For example, 48 kHz stereo
        // gives a block align of 4 and 192,000 bytes a second.
        WAVEFORMATEX& wfx = param->wfxAudio;
        wfx = WAVEFORMATEX{};
        wfx.nChannels = static_cast<WORD>(graph->outChannels);
        wfx.nSamplesPerSec = static_cast<DWORD>(graph->outRate);
        wfx.wBitsPerSample = 16;
        wfx.nBlockAlign = static_cast<WORD>(2 * graph->outChannels);
        wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
        param->bHasAudio = TRUE;
    } else {
        WriteTraceLevel(TRACE_LEVEL_INFO, "No Audio Or Error \n");
        avcodec_free_context(&graph->audio);
        graph->audioStream = -1;
    }
    graph->videoStream = av_find_best_stream(graph->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (graph->videoStream >= 0)
        graph->video = OpenDecoder(graph->format, graph->videoStream);
    // Only sides from 16 to 4096 are taken; any other size leaves the file without pictures.
    if (graph->video && graph->video->width >= 16 && graph->video->height >= 16 && graph->video->width <= 4096 &&
        graph->video->height <= 4096) {
        // Rounded down to even because 4:2:0 halves both sides for its colour planes; for example,
        // 1279x721 becomes 1278x720.
        graph->width = graph->video->width & ~1;
        graph->height = graph->video->height & ~1;
        BITMAPINFOHEADER& bmi = param->bmiVideo;
        bmi = BITMAPINFOHEADER{};
        bmi.biWidth = graph->width;
        bmi.biHeight = graph->height;
        // Pictures go on as the decoders give them (planar 4:2:0), so the encoder takes
        // them without two colour conversions on the way.
        bmi.biBitCount = 12;
        bmi.biCompression = kFourCC_I420;
        // For example, 1278x720 gives 920,160 luma bytes plus two quarter-size planes, 1,380,240
        // bytes in all.
        bmi.biSizeImage = static_cast<DWORD>(graph->width * graph->height * 3 / 2);
        // Sized once here; TakePicture must fill exactly this many bytes.
        if (!graph->picture.Bytes(bmi.biSizeImage))
            return FALSE;
        const AVRational rate = av_guess_frame_rate(graph->format, graph->format->streams[graph->videoStream], nullptr);
        // When libavformat cannot guess a rate, 25 frames a second is reported.
        param->dFrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
        param->bHasVideo = TRUE;
    } else {
        WriteTraceLevel(TRACE_LEVEL_INFO, "No Video Or Error \n");
        avcodec_free_context(&graph->video);
        graph->videoStream = -1;
    }
    if (!param->bHasAudio && !param->bHasVideo)
        return FALSE;
    // The sharer hears the file as the graph's sound renderer would play it; without a
    // device it is shared all the same.
    const int device = param->nSoundDevice;
    // Failing to open the local speaker only logs; the file is still shared.
    if (param->bHasAudio && device >= 0 && !graph->speaker.Open(device, param->wfxAudio, nullptr))
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CVTMediaPlay::OpenMedia() no local sound on device %d\n", device);
    // Converts AV_TIME_BASE units to seconds. An unknown duration gives 0, and SET_POSITION then
    // applies no tail limit.
    param->dDuration = graph->format->duration > 0 ? static_cast<double>(graph->format->duration) / AV_TIME_BASE : 0;
    // Starts stopped. The thread decodes the first sample and then parks in WaitDue until Control
    // sets state 0.
    param->nPlayState = 2;
    param->graph = graph.release();
    Graph* g = param->graph;
    // The thread starts only after every field of the block is filled and param->graph is set.
    g->thread = std::thread([g] { g->Run(); });
    return TRUE;
}

BOOL CVTMediaPlay::CloseMedia(ST_PLAY_PARAM* param)
{
    if (param == nullptr || param->graph == nullptr)
        return FALSE;
    Graph* g = param->graph;
    {
        std::lock_guard<std::mutex> lock(g->lock);
        // Quit is set under the lock and then notified, so a wait in WaitDue or Run wakes, sees it
        // and returns. The join must come before the delete because the thread uses the Graph.
        g->quit = true;
    }
    g->changed.notify_all();
    if (g->thread.joinable())
        g->thread.join();
    delete g;
    param->graph = nullptr;
    return TRUE;
}

BOOL CVTMediaPlay::Control(ST_PLAY_PARAM* param, DWORD code)
{
    if (param == nullptr || param->graph == nullptr)
        return FALSE;
    Graph* g = param->graph;
    // Every case runs with the lock held unless it unlocks explicitly.
    std::unique_lock<std::mutex> lock(g->lock);
    switch (code) {
    case STREAM_CTRL_SET_STATE: {
        const int wanted = param->nPlayState;
        if (wanted < 0 || wanted > 2)
            return FALSE;
        // On entering running from paused or stopped, the clock is rebased so the current position
        // plays now. For example, position 12.5 s at tick 100,000 sets baseTick to 87,500.
        if (wanted == 0 && g->state != 0)
            g->baseTick = qv::GetTickCount() - static_cast<std::uint32_t>(std::llround(g->position * 1000));
        g->state = wanted;
        // Stopping then drops the sound the speaker still holds.
        lock.unlock();
        if (wanted == 2)
            g->speaker.Discard();
        g->changed.notify_all();
        return TRUE;
    }
    case STREAM_CTRL_GET_STATE: param->nPlayState = g->state; return TRUE;
    case STREAM_CTRL_SET_WINDOW: {
        const STREAM_RECT& r = param->rcVideo;
        if (!param->bHasVideo)
            return FALSE;
        // For example, (0, 0, 640, 480) is kept, while an empty or inverted rectangle is refused.
        if (r.right <= r.left || r.bottom <= r.top || r.left < -kMostSide || r.top < -kMostSide ||
            r.right > 2 * kMostSide || r.bottom > 2 * kMostSide) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CVTMediaPlay::Control() window (%d, %d, %d, %d) refused\n", r.left,
                            r.top, r.right, r.bottom);
            return FALSE;
        }
        g->window = r;
        return TRUE;
    }
    case STREAM_CTRL_SET_POSITION: {
        const StreamSettings& s = StreamConfig();
        // HeadSkip and TailSkip are tenths of a second; with HeadSkip at 25, a seek to 1 s goes to
        // 2.5 s.
        double to = std::max(param->dPosition, s.HeadSkip / 10.0);
        const double last = param->dDuration - s.TailSkip / 10.0;
        // The tail limit applies only with a known duration. A target at or past duration minus
        // TailSkip is pulled back to it, never below 0.
        if (param->dDuration > 0 && to >= last)
            to = std::max(0.0, last);
        // Run carries the seek out. Position and baseTick move at once, so GET_POSITION and the
        // stamps of later samples already follow the new place.
        g->seekTo = to;
        g->seekPending = true;
        g->ended = false;
        g->position = to;
        g->baseTick = qv::GetTickCount() - static_cast<std::uint32_t>(std::llround(to * 1000));
        param->nVolume = std::clamp(param->nVolume, -10000, 0);
        // The block's balance goes with the seek, so a seek keeps what the caller set.
        const BOOL balanced = param->bHasAudio ? SetBalanceLocked(*g, param->nBalance) : TRUE;
        lock.unlock();
        // Drops the speaker's queued sound from the old place.
        g->speaker.Discard();
        g->changed.notify_all();
        // A refused balance returns FALSE even though the seek still happens.
        return balanced;
    }
    case STREAM_CTRL_GET_POSITION: param->dPosition = g->position; return TRUE;
    case STREAM_CTRL_SET_VOLUME: param->nVolume = std::clamp(param->nVolume, -10000, 0); return TRUE;
    case STREAM_CTRL_GET_VOLUME: return TRUE;
    case STREAM_CTRL_SET_BALANCE: return param->bHasAudio ? SetBalanceLocked(*g, param->nBalance) : FALSE;
    case STREAM_CTRL_GET_BALANCE:
        if (!param->bHasAudio)
            return FALSE;
        param->nBalance = g->balance;
        return TRUE;
    default: return FALSE;
    }
}

// Blocks the play thread until a sample at this file time is due on the running clock. Returns
// false when a quit or seek arrives first, so the caller drops the sample. While paused or
// stopped, it waits for any change with no timeout.
bool Graph::WaitDue(double seconds)
{
    std::unique_lock<std::mutex> l(lock);
    for (;;) {
        if (quit || seekPending)
            return false;
        if (state == 0) {
            // How far the due tick lies ahead of now. For example, baseTick 87,500, a sample at
            // 13.0 s and the tick at 100,480 give 20 ms, so it waits 20 ms.
            const std::int32_t early =
                qv::TickDiff(baseTick + static_cast<std::uint32_t>(std::llround(seconds * 1000)), qv::GetTickCount());
            if (early <= kHandOnEarlyMs)
                return true;
            // A Control change wakes the wait early so quit, seek and state are checked again.
            changed.wait_for(l, std::chrono::milliseconds(early));
        } else {
            changed.wait(l);
        }
    }
}

// Makes sure the converter matches the sound about to be played and tells whether that sound can
// play. An unchanged format, rate and layout returns the earlier verdict with no work; anything
// new frees the old converter and builds one that outputs outRate, outChannels and 16-bit samples.
bool Graph::FollowSound(int format, int rate, const AVChannelLayout& layout)
{
    if (soundKnown && format == soundFormat && rate == soundRate &&
        av_channel_layout_compare(&layout, &soundLayout) == 0)
        return pcmAsDecoded || resampler != nullptr;
    // Only a later switch counts as a change for the log; the first call at open logs nothing
    // here.
    const bool changed = soundKnown;
    soundKnown = true;
    soundFormat = format;
    soundRate = rate;
    av_channel_layout_uninit(&soundLayout);
    av_channel_layout_copy(&soundLayout, &layout);
    swr_free(&resampler);
    const auto sampleFormat = static_cast<AVSampleFormat>(format);
    const int channels = layout.nb_channels;
    // No converter is needed when the decoded sound is already interleaved 16-bit at the output
    // rate and channel count.
    pcmAsDecoded = sampleFormat == AV_SAMPLE_FMT_S16 && rate == outRate && channels == outChannels;
    // Bad rates, no channels, more than kMostChannels or an unknown sample format make this sound
    // unplayable. Its frames are then dropped until the format changes again.
    if (rate <= 0 || channels <= 0 || channels > kMostChannels || av_get_bytes_per_sample(sampleFormat) <= 0) {
        pcmAsDecoded = false;
    } else if (!pcmAsDecoded) {
        // A layout that names no channels is taken as the usual one of its count.
        AVChannelLayout in{};
        if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, channels);
        else
            av_channel_layout_copy(&in, &layout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, outChannels);
        // A failed set-up leaves resampler null, which makes this sound unplayable.
        if (swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, outRate, &in, sampleFormat, rate, 0, nullptr) <
                0 ||
            swr_init(resampler) < 0)
            swr_free(&resampler);
        av_channel_layout_uninit(&in);
    }
    const bool plays = pcmAsDecoded || resampler != nullptr;
    if (!plays)
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "CVTMediaPlay: sound of %d Hz, %d channels, format %d cannot be played; it is dropped\n", rate,
                        channels, format);
    else if (changed)
        WriteTraceLevel(TRACE_LEVEL_INFO, "CVTMediaPlay: the file's sound changed to %d Hz, %d channels, format %d\n",
                        rate, channels, format);
    return plays;
}

// Turns the decoded frame into the packed width x height I420 picture the video callback gets;
// false drops the frame.
bool Graph::TakePicture()
{
    const auto source = static_cast<AVPixelFormat>(frame->format);
    const bool usable =
        frame->width > 0 && frame->height > 0 && frame->width <= kMostSide && frame->height <= kMostSide && source >= 0;
    // Only a change of size logs, so a run of bad pictures of one size logs once.
    if (frame->width != pictureWidth || frame->height != pictureHeight) {
        if (!usable)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "CVTMediaPlay: a picture of %dx%d, format %d is dropped\n", frame->width,
                            frame->height, frame->format);
        else if (pictureWidth != 0)
            WriteTraceLevel(TRACE_LEVEL_INFO, "CVTMediaPlay: the file's pictures changed to %dx%d, scaled to %dx%d\n",
                            frame->width, frame->height, width, height);
        pictureWidth = frame->width;
        pictureHeight = frame->height;
    }
    if (!usable)
        return false;
    const int bytes = static_cast<int>(picture.Size());
    // The stream's own size (an odd one loses its last line): copied; any other is scaled.
    if (source == AV_PIX_FMT_YUV420P && (frame->width & ~1) == width && (frame->height & ~1) == height)
        return av_image_copy_to_buffer(picture.Data(), bytes, frame->data, frame->linesize, AV_PIX_FMT_YUV420P, width,
                                       height, 1) == bytes;
    // The cached scaler is reused while size and format stay the same, so a mid-file change only
    // rebuilds it.
    toYuv = sws_getCachedContext(toYuv, frame->width, frame->height, source, width, height, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (toYuv == nullptr || !scaled.Picture(AV_PIX_FMT_YUV420P, width, height) ||
        sws_scale(toYuv, frame->data, frame->linesize, 0, frame->height, scaled.Planes(), scaled.Strides()) <= 0)
        return false;
    // libswscale writes padded rows, so the planes are packed into picture afterwards.
    return av_image_copy_to_buffer(picture.Data(), bytes, scaled.Planes(), scaled.Strides(), AV_PIX_FMT_YUV420P, width,
                                   height, 1) == bytes;
}

// Times one decoded frame, converts it, waits until it is due, and then hands it to the callbacks
// and the speaker or window.
void Graph::HandleFrame(bool isAudio)
{
    const AVStream* stream = format->streams[isAudio ? audioStream : videoStream];
    // A missing timestamp counts as 0, and times are taken from the stream's start. For example,
    // pts 90,000 with start 0 in a 1/90,000 base is 1.0 s.
    const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double seconds = static_cast<double>(pts - start) * av_q2d(stream->time_base);
    {
        std::lock_guard<std::mutex> l(lock);
        // Frames decoded from before the sought place are dropped, with 50 ms of grace. Seeking to
        // 10 s drops a frame at 9.9 s and keeps one at 9.96 s.
        if (seconds + 0.05 < seekTo)
            return;  // before the place sought
    }
    // Conversion happens before the wait, so the sample is ready the moment it is due.
    if (isAudio && (frame->nb_samples <= 0 || !FollowSound(frame->format, frame->sample_rate, frame->ch_layout)))
        return;
    if (!isAudio && !TakePicture())
        return;
    if (!WaitDue(seconds))
        return;
    std::uint32_t base;
    int balanceNow;
    std::optional<STREAM_RECT> windowNow;
    {
        // The shared values are taken together under the lock, so the stamp and the output use one
        // consistent snapshot.
        std::lock_guard<std::mutex> l(lock);
        position = seconds;
        base = baseTick;
        balanceNow = balance;
        windowNow = window;
    }
    // The stamp is in 100 ns units: the base tick plus the sample's file time, both in ms, times
    // 10,000. Base 87,500 with a sample at 13.0 s gives 1,005,000,000.
    const std::int64_t stamp = (static_cast<std::int64_t>(base) + std::llround(seconds * 1000)) * 10000;
    if (isAudio) {
        const BYTE* sound = frame->data[0];
        int got = frame->nb_samples;
        if (!pcmAsDecoded) {
            // swr_get_out_samples bounds what the converter can give for this input plus what it
            // holds, and pcm is sized for that many 16-bit frames.
            const int most = std::max(swr_get_out_samples(resampler, frame->nb_samples), 0);
            std::uint8_t* out[1] = {
                pcm.Bytes(static_cast<std::size_t>(most) * static_cast<std::size_t>(outChannels) * 2)};
            if (out[0] == nullptr)
                return;
            got = swr_convert(resampler, out, most, const_cast<const std::uint8_t**>(frame->extended_data),
                              frame->nb_samples);
            sound = out[0];
        }
        if (got <= 0)
            return;
        // For example, 1,024 stereo frames make 4,096 bytes.
        const DWORD bytes = static_cast<DWORD>(got * outChannels * 2);
        if (param->pfnAudio)
            param->pfnAudio(stamp, static_cast<std::int64_t>(got) * 10000000 / outRate, param->pContext, sound, bytes);
        // The balance is the sharer's own hearing: the stream goes on as the file has it.
        if (balanceNow != 0 && outChannels == 2) {
            // Works on a copy, so the decoded data and pcm stay as they were.
            heard.assign(sound, sound + bytes);
            ApplyBalance(heard, balanceNow);
            sound = heard.data();
        }
        speaker.Write(sound, bytes);
        return;
    }
    // The packed I420 picture goes out with a duration of 0.
    if (param->pfnVideo)
        param->pfnVideo(stamp, 0, param->pContext, picture.Data(), static_cast<DWORD>(picture.Size()));
    IVideoRenderTarget* target = param->pVideoWnd;
    LONG w = 0, h = 0;
    // With no target, w and h stay 0 and the conversion below is skipped.
    if (target != nullptr)
        target->GetClientRect(&w, &h);
    // A window with no room shows nothing: its picture is not converted.
    if (w > 0 && h > 0) {
        // Converts from the decoded frame itself, not from the I420 copy, into width x height
        // BGRA.
        toRgb32 = sws_getCachedContext(toRgb32, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (toRgb32 == nullptr || !shown.Picture(AV_PIX_FMT_BGRA, width, height))
            return;
        sws_scale(toRgb32, frame->data, frame->linesize, 0, frame->height, shown.Planes(), shown.Strides());
        // The default place is the whole client area, from 0,0 to its size.
        const STREAM_RECT place = windowNow.value_or(STREAM_RECT{0, 0, w, h});
        target->PresentPicture(shown.Data(), width, height, shown.Stride(), place.left, place.top, place.right,
                               place.bottom);
    }
}

// The play thread loop. It carries out a pending seek or waits at the end of the file; otherwise
// it reads one packet and drains every frame its decoder gives, until quit.
void Graph::Run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> l(lock);
            if (quit)
                return;
            if (seekPending) {
                // The flag is cleared and the lock dropped before seeking, so Control is not
                // blocked meanwhile. A seek requested during this one is taken on the next round.
                seekPending = false;
                const double to = seekTo;
                l.unlock();
                // Seeks on the default stream in AV_TIME_BASE units, backward to a point at or
                // before the target. The flushes drop frames left from the old place, and
                // HandleFrame drops those before the target.
                av_seek_frame(format, -1, static_cast<std::int64_t>(to * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
                if (audio)
                    avcodec_flush_buffers(audio);
                if (video)
                    avcodec_flush_buffers(video);
                continue;
            }
            if (ended) {
                // Nothing is read until a seek clears ended or a quit arrives.
                changed.wait(l);
                continue;
            }
        }
        // Any read failure counts as the end of the file. The notify is called once and outside
        // the lock, so it may call Control without blocking on the same mutex.
        if (av_read_frame(format, packet) < 0) {
            IMediaFileNotify* notify = nullptr;
            {
                std::lock_guard<std::mutex> l(lock);
                ended = true;
                notify = param->pNotify;
            }
            if (notify)
                notify->OnMediaEnd();
            continue;
        }
        // Packets of other streams, or of a stream dropped at open, are only unref'd.
        const bool isAudio = packet->stream_index == audioStream && audio;
        const bool isVideo = packet->stream_index == videoStream && video;
        AVCodecContext* context = isAudio ? audio : isVideo ? video : nullptr;
        if (context && avcodec_send_packet(context, packet) >= 0) {
            // One packet may give several frames, or none.
            while (avcodec_receive_frame(context, frame) >= 0) {
                HandleFrame(isAudio);
                av_frame_unref(frame);
            }
        }
        av_packet_unref(packet);
    }
}
