/*
 * Writes clips with the FFmpeg libraries and reads their frame numbers back. WriteTestClip writes
 * one Matroska file with MPEG-4 pictures and 16-bit PCM stereo. WriteJoinedClip joins MPEG
 * transport streams, with MPEG-2 pictures and AAC sound, whose size, sample rate and channel count
 * may differ per part. Every picture carries its frame number as black and white blocks across the
 * top quarter, and ReadFrameNumber reads that number from the RGB32 picture a receiver draws.
 * Sound is a 1 kHz tone for the first tenth of every second and silent otherwise; these are the
 * beeps BeepStream times. Output owns the FFmpeg contexts, so any early return frees them.
 */
#include "streaming/tests/TestClip.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    // Closes pb only when something was opened into it. WriteClipPart sets pb to null after
    // closing its memory buffer, so this avio_closep never runs on that buffer.
    ~Output()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

bool Drain(Output& out, AVCodecContext* context, AVStream* stream, AVFrame* frame)
{
    // Sending nullptr flushes the encoder. Every packet it can give is written at once, so packets
    // never wait inside the encoder between calls.
    if (avcodec_send_frame(context, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(context, packet) >= 0) {
        // The muxer may choose its own stream time base when the header is written, so timestamps
        // are converted from the encoder's base.
        av_packet_rescale_ts(packet, context->time_base, stream->time_base);
        packet->stream_index = stream->index;
        av_interleaved_write_frame(out.format, packet);
    }
    av_packet_free(&packet);
    return true;
}

// Block i of the top row: 1 white, 0 black, on a grey picture with a moving bar.
void DrawPicture(AVFrame* f, int n, int width, int height)
{
    // The top quarter holds kClipBits blocks, each width/kClipBits wide; block b shows bit
    // kClipBits-1-b of n, so the most significant bit is at the left. Columns past the last whole
    // block come out black.
    const int block = width / kClipBits;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int value = 128;
            if (y < height / 4) {
                const int bit = x / block;
                value = bit < kClipBits && ((n >> (kClipBits - 1 - bit)) & 1) ? 235 : 16;
            } else if (std::abs(x - (n * 4) % width) < 8) {
                value = 200;
            }
            f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(value);
        }
    // Chroma planes are half size in 4:2:0, and 128 leaves the picture without colour.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = 128;
            f->data[2][y * f->linesize[2] + x] = 128;
        }
}

}  // namespace

bool WriteTestClip(const std::string& path, const TestClipSpec& spec)
{
    Output out;
    if (avformat_alloc_output_context2(&out.format, nullptr, "matroska", path.c_str()) < 0)
        return false;
    if (spec.video) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        out.video = avcodec_alloc_context3(codec);
        out.video->width = spec.width;
        out.video->height = spec.height;
        out.video->pix_fmt = AV_PIX_FMT_YUV420P;
        out.video->time_base = AVRational{1, spec.fps};
        out.video->framerate = AVRational{spec.fps, 1};
        out.video->bit_rate = 2000000;
        // A key frame once per second. With no B-frames, packets come out in display order.
        out.video->gop_size = spec.fps;
        out.video->max_b_frames = 0;
        // Containers that want codec headers apart from the packets get them in the encoder's
        // extradata.
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
            out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(out.video, codec, nullptr) < 0)
            return false;
        out.videoStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
        out.videoStream->time_base = out.video->time_base;
    }
    if (spec.audio) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        out.audio = avcodec_alloc_context3(codec);
        out.audio->sample_rate = spec.sampleRate;
        av_channel_layout_default(&out.audio->ch_layout, 2);
        out.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        out.audio->time_base = AVRational{1, spec.sampleRate};
        if (avcodec_open2(out.audio, codec, nullptr) < 0)
            return false;
        out.audioStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
        out.audioStream->time_base = out.audio->time_base;
    }
    // If the file or the header fails, Output's destructor releases what was already set up.
    if (avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out.format, nullptr) < 0)
        return false;
    AVFrame* picture = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    if (spec.video) {
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = spec.width;
        picture->height = spec.height;
        av_frame_get_buffer(picture, 0);
    }
    // Each sound frame holds 1024 stereo samples, so the written sound is rounded up to whole
    // chunks.
    constexpr int kChunk = 1024;
    if (spec.audio) {
        sound->format = AV_SAMPLE_FMT_S16;
        sound->nb_samples = kChunk;
        sound->sample_rate = spec.sampleRate;
        av_channel_layout_default(&sound->ch_layout, 2);
        av_frame_get_buffer(sound, 0);
    }
    // Pictures and sound in time order, so the file interleaves them closely.
    const int frames = spec.seconds * spec.fps;
    const std::int64_t samples = static_cast<std::int64_t>(spec.seconds) * spec.sampleRate;
    int n = 0;
    std::int64_t s = 0;
    // Each turn writes whichever track comes due first; a track that has finished gets time 1e9
    // and is never picked again, and a tie goes to the picture. At 25 fps and 48000 Hz the order
    // is picture 0, sound at 0 and 21.3 ms, picture 1 at 40 ms, then sound at 42.7 ms.
    while ((spec.video && n < frames) || (spec.audio && s < samples)) {
        const double pictureTime = spec.video && n < frames ? static_cast<double>(n) / spec.fps : 1e9;
        const double soundTime = spec.audio && s < samples ? static_cast<double>(s) / spec.sampleRate : 1e9;
        if (pictureTime <= soundTime) {
            av_frame_make_writable(picture);
            DrawPicture(picture, n, spec.width, spec.height);
            picture->pts = n++;
            Drain(out, out.video, out.videoStream, picture);
        } else {
            av_frame_make_writable(sound);
            auto* pcm = reinterpret_cast<std::int16_t*>(sound->data[0]);
            for (int i = 0; i < kChunk; ++i) {
                const std::int64_t at = s + i;
                const std::int64_t inSecond = at % spec.sampleRate;
                // The tone takes the first sampleRate/10 samples of each second, 4800 at 48000 Hz.
                // Its phase comes from the absolute sample index, so it runs on unbroken across
                // chunks.
                const bool beep = inSecond < spec.sampleRate / 10;
                const double v =
                    beep ? 12000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(at) / spec.sampleRate) : 0;
                // Interleaved S16 puts the same value in the left and right samples.
                pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(v);
            }
            sound->pts = s;
            s += kChunk;
            Drain(out, out.audio, out.audioStream, sound);
        }
    }
    // The closing flushes write packets the encoders still hold before the trailer.
    if (spec.video)
        Drain(out, out.video, out.videoStream, nullptr);
    if (spec.audio)
        Drain(out, out.audio, out.audioStream, nullptr);
    av_frame_free(&picture);
    av_frame_free(&sound);
    return av_write_trailer(out.format) >= 0;
}

namespace {

// One part of a joined clip as a transport stream in memory; frames and samples count on
// from where the parts before it ended.
bool WriteClipPart(std::ofstream& file, const ClipPart& part, int fps, int& frame, double& startSeconds)
{
    Output out;
    // With no file name, the transport stream goes into a memory buffer that is appended to the
    // joined file when the part is done.
    if (avformat_alloc_output_context2(&out.format, nullptr, "mpegts", nullptr) < 0)
        return false;
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    // Returns false when the library has no MPEG-2 video or AAC encoder.
    if (videoCodec == nullptr || audioCodec == nullptr)
        return false;
    out.video = avcodec_alloc_context3(videoCodec);
    out.video->width = part.width;
    out.video->height = part.height;
    out.video->pix_fmt = AV_PIX_FMT_YUV420P;
    out.video->time_base = AVRational{1, fps};
    out.video->framerate = AVRational{fps, 1};
    out.video->bit_rate = 2000000;
    out.video->gop_size = fps;
    out.video->max_b_frames = 0;
    out.audio = avcodec_alloc_context3(audioCodec);
    out.audio->sample_rate = part.sampleRate;
    av_channel_layout_default(&out.audio->ch_layout, part.channels);
    out.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // 64 kbit/s per channel.
    out.audio->bit_rate = 64000 * part.channels;
    out.audio->time_base = AVRational{1, part.sampleRate};
    if (avcodec_open2(out.video, videoCodec, nullptr) < 0 || avcodec_open2(out.audio, audioCodec, nullptr) < 0)
        return false;
    out.videoStream = avformat_new_stream(out.format, nullptr);
    avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
    out.videoStream->time_base = out.video->time_base;
    out.audioStream = avformat_new_stream(out.format, nullptr);
    avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
    out.audioStream->time_base = out.audio->time_base;
    if (avio_open_dyn_buf(&out.format->pb) < 0)
        return false;
    if (avformat_write_header(out.format, nullptr) < 0) {
        std::uint8_t* bytes = nullptr;
        avio_close_dyn_buf(out.format->pb, &bytes);
        av_free(bytes);
        // On failure the memory buffer is closed and freed here and pb is set to null, so the
        // destructor leaves it alone.
        out.format->pb = nullptr;
        return false;
    }
    AVFrame* picture = av_frame_alloc();
    AVFrame* sound = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = part.width;
    picture->height = part.height;
    av_frame_get_buffer(picture, 0);
    // The AAC encoder fixes how many samples a frame must hold, and frame_size reports it; 1024 is
    // used when it reports none.
    const int chunk = out.audio->frame_size > 0 ? out.audio->frame_size : 1024;
    sound->format = AV_SAMPLE_FMT_FLTP;
    sound->nb_samples = chunk;
    sound->sample_rate = part.sampleRate;
    av_channel_layout_default(&sound->ch_layout, part.channels);
    av_frame_get_buffer(sound, 0);
    const int frames = part.seconds * fps;
    const std::int64_t samples = static_cast<std::int64_t>(part.seconds) * part.sampleRate;
    // Timestamps run on from the parts before. After 3 seconds at 25 fps and 48000 Hz,
    // startSeconds is 3, so firstFrame is 75 and firstSample is 144000. The drawn number frame + n
    // runs on in the same way.
    const auto firstFrame = static_cast<std::int64_t>(std::llround(startSeconds * fps));
    const auto firstSample = static_cast<std::int64_t>(std::llround(startSeconds * part.sampleRate));
    int n = 0;
    std::int64_t s = 0;
    while (n < frames || s < samples) {
        const double pictureTime = n < frames ? static_cast<double>(n) / fps : 1e9;
        const double soundTime = s < samples ? static_cast<double>(s) / part.sampleRate : 1e9;
        if (pictureTime <= soundTime) {
            av_frame_make_writable(picture);
            DrawPicture(picture, frame + n, part.width, part.height);
            picture->pts = firstFrame + n++;
            Drain(out, out.video, out.videoStream, picture);
        } else {
            av_frame_make_writable(sound);
            for (int i = 0; i < chunk; ++i) {
                // The last block's samples beyond the part's end are silent.
                const std::int64_t at = firstSample + s + i;
                // The beep is tested on the absolute sample index, so it stays on the whole
                // seconds of the joined timeline even when the sample rate changes between parts.
                const bool beep = s + i < samples && at % part.sampleRate < part.sampleRate / 10;
                const double v =
                    beep ? 0.37 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(at) / part.sampleRate) : 0;
                for (int c = 0; c < part.channels; ++c)
                    reinterpret_cast<float*>(sound->data[c])[i] = static_cast<float>(v);
            }
            sound->pts = firstSample + s;
            s += chunk;
            Drain(out, out.audio, out.audioStream, sound);
        }
    }
    Drain(out, out.video, out.videoStream, nullptr);
    Drain(out, out.audio, out.audioStream, nullptr);
    av_frame_free(&picture);
    av_frame_free(&sound);
    const bool written = av_write_trailer(out.format) >= 0;
    std::uint8_t* bytes = nullptr;
    // The buffer holds the whole part, trailer included. It is written to the file and freed, and
    // pb is nulled for the destructor.
    const int length = avio_close_dyn_buf(out.format->pb, &bytes);
    out.format->pb = nullptr;
    file.write(reinterpret_cast<const char*>(bytes), length);
    av_free(bytes);
    // Moves the shared counters on, so the next part continues the frame numbers and the timeline.
    frame += frames;
    startSeconds += part.seconds;
    return written && length > 0;
}

}  // namespace

bool WriteJoinedClip(const std::string& path, const std::vector<ClipPart>& parts, int fps)
{
    // Parts are joined as their raw transport-stream bytes, one after another. The first part that
    // fails stops the join, and the parts before it stay in the file.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    int frame = 0;
    double startSeconds = 0;
    for (const ClipPart& part : parts)
        if (!WriteClipPart(file, part, fps, frame, startSeconds))
            return false;
    return static_cast<bool>(file);
}

int ReadFrameNumber(const BYTE* rgb32, int width, int height, int stride)
{
    const int block = width / kClipBits;
    int n = 0;
    // Row height/8 falls in the middle of the top quarter, where the blocks are, and each block is
    // sampled at its centre. RGB32 has four bytes per pixel.
    const int y = height / 8;
    for (int bit = 0; bit < kClipBits; ++bit) {
        const BYTE* pixel = rgb32 + static_cast<std::ptrdiff_t>(stride) * y + (bit * block + block / 2) * 4;
        // The mean of the three colour bytes is the same whatever order they come in.
        const int luma = (pixel[0] + pixel[1] + pixel[2]) / 3;
        if (luma > 90 && luma < 170)
            return -1;  // neither black nor white: not a picture of the clip
        // Bits are taken from the left, most significant first: white, black, white, white give 1,
        // 2, 5 and then 11.
        n = n << 1 | (luma >= 170 ? 1 : 0);
    }
    return n;
}
