/*
 * Reopens a recorded file with libavformat, decodes each stream whose decoder opens, and sums up
 * what a player would find in a WmvFileInfo. ProbeWmvFile adds one WmvStreamInfo per container
 * stream in stream order, so info.streams[i] matches packet stream_index i. Decoded pictures
 * append their luma plane, and decoded sound appends its first plane's floats, to vectors shared
 * by all streams in the order frames come out. Per-stream first and last timestamps are kept in
 * the stream's time base while decoding and become seconds once each decoder is flushed. PcmTone,
 * PlanePsnr and StrongestFrequency make test input and measure decoded output.
 */
#include "recorder/tests/WmvFileProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Returns the first stream of the wanted kind in container order, or nullptr when there is none;
// any stream that is not video counts as not video, so passing false can also match a stream that
// is neither audio nor video.
const WmvStreamInfo* WmvFileInfo::Stream(bool video) const
{
    for (const WmvStreamInfo& s : streams)
        if (s.video == video)
            return &s;
    return nullptr;
}

WmvFileInfo ProbeWmvFile(const std::string& path)
{
    WmvFileInfo info;
    AVFormatContext* file = nullptr;
    // On an open failure the default info comes back, with opened false and no streams.
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0)
        return info;
    // Reads ahead to fill in stream parameters the header may lack; its result is not checked, so
    // the probe goes on with whatever it found.
    avformat_find_stream_info(file, nullptr);
    info.opened = true;
    info.format = file->iformat->name;
    std::vector<AVCodecContext*> decoders(file->nb_streams, nullptr);
    // INT64_MIN marks a stream with no decoded frame yet; first keeps the timestamp of the first
    // frame decoded and last the greatest end seen.
    std::vector<std::int64_t> first(file->nb_streams, INT64_MIN), last(file->nb_streams, INT64_MIN);
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVCodecParameters* par = file->streams[i]->codecpar;
        WmvStreamInfo s;
        s.video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        s.codec = avcodec_get_name(par->codec_id);
        s.width = par->width;
        s.height = par->height;
        s.sampleRate = par->sample_rate;
        s.channels = par->ch_layout.nb_channels;
        if (const AVDictionaryEntry* e = av_dict_get(file->streams[i]->metadata, "language", nullptr, 0))
            s.language = e->value;
        info.streams.push_back(s);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        // A stream with no decoder, or whose decoder fails to open (freed below, leaving nullptr),
        // is still listed and its packets counted, but it is never decoded.
        decoders[i] = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (decoders[i]) {
            avcodec_parameters_to_context(decoders[i], par);
            // Decoded timestamps then come out in the stream's time base, which the audio end
            // computation and the seconds conversion rely on.
            decoders[i]->pkt_timebase = file->streams[i]->time_base;
            if (avcodec_open2(decoders[i], codec, nullptr) < 0)
                avcodec_free_context(&decoders[i]);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Pulls every frame the decoder has ready; it runs after each accepted packet and once more
    // after the end-of-stream flush.
    auto drain = [&](unsigned i) {
        AVCodecContext* d = decoders[i];
        const AVRational tb = file->streams[i]->time_base;
        while (avcodec_receive_frame(d, frame) >= 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            if (first[i] == INT64_MIN)
                first[i] = pts;
            std::int64_t end = pts;
            if (d->codec_type == AVMEDIA_TYPE_VIDEO) {
                // Copied row by row because linesize may exceed width: a 176 x 144 picture whose
                // rows are padded to 192 bytes still yields 176 bytes per row, 25344 in all, top
                // row first.
                std::vector<std::uint8_t> luma(static_cast<size_t>(frame->width) * frame->height);
                for (int y = 0; y < frame->height; ++y)
                    std::copy_n(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], frame->width,
                                luma.begin() + static_cast<std::ptrdiff_t>(y) * frame->width);
                info.lumaPictures.push_back(std::move(luma));
                end = pts;
            } else {
                // Only the first plane is read, as floats, so with planar output only the first
                // channel's samples reach info.sound.
                const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
                info.sound.insert(info.sound.end(), samples, samples + frame->nb_samples);
                // A sound frame ends after its samples: for example 1024 samples at 16000 Hz in a
                // 1/1000 time base add 64 ticks to pts.
                end = pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, tb);
            }
            last[i] = std::max(last[i], end);
        }
    };
    while (av_read_frame(file, packet) >= 0) {
        const unsigned i = static_cast<unsigned>(packet->stream_index);
        // Packets whose stream index lies outside the table are dropped without counting.
        if (i < decoders.size()) {
            ++info.streams[i].packets;
            // A packet the decoder rejects is still counted but nothing is drained for it.
            if (decoders[i] && avcodec_send_packet(decoders[i], packet) >= 0)
                drain(i);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < decoders.size(); ++i) {
        if (!decoders[i])
            continue;
        // A null packet puts the decoder into drain mode, so this last drain returns the frames it
        // was still holding.
        avcodec_send_packet(decoders[i], nullptr);
        drain(i);
        const double tb = av_q2d(file->streams[i]->time_base);
        // A stream that decoded no frame keeps start and duration at zero.
        if (first[i] != INT64_MIN) {
            info.streams[i].startSeconds = static_cast<double>(first[i]) * tb;
            // Duration runs from the first frame's timestamp to the greatest end: for sound that
            // includes the last frame's length, for video it stops at the last picture's own
            // timestamp.
            info.streams[i].durationSeconds = static_cast<double>(last[i] - first[i]) * tb;
        }
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&file);
    return info;
}

// Sample n (from first to first + count − 1) is amplitude · sin(2π · hz · n / 16000), cut toward
// zero to int16 and stored two bytes each in host byte order; continuing first across calls keeps
// one unbroken tone.
std::vector<std::uint8_t> PcmTone(int first, int count, double hz, int amplitude)
{
    std::vector<std::uint8_t> pcm(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * (first + i) / 16000.0));
        std::memcpy(&pcm[static_cast<size_t>(i) * 2], &v, 2);
    }
    return pcm;
}

double PlanePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // Planes of unequal size, or empty ones, give 0, the same as a very poor match.
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.size());
    // Identical planes would divide by zero, so they report 99 dB; an MSE of 6.5 gives 10 ·
    // log10(65025 / 6.5) ≈ 40 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Runs the Goertzel recurrence s0 = x + coeff · s1 − s2 over all samples for each candidate and
// compares the power s1² + s2² − coeff · s1 · s2; earlier candidates win ties, with no samples
// every power is 0 so the first candidate comes back, and an empty candidate list returns 0.
double StrongestFrequency(const std::vector<float>& sound, int sampleRate, const std::vector<double>& candidates)
{
    double best = 0, bestPower = -1;
    for (double f : candidates) {
        const double coeff = 2.0 * std::cos(2.0 * M_PI * f / sampleRate);
        double s1 = 0, s2 = 0;
        for (float x : sound) {
            const double s0 = x + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}
