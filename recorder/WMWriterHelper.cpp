/*
 * Muxes packets from up to two encoders into an ASF file through libavformat. Start builds the
 * output context, adds the audio stream and then the video stream from the encoders' parameters
 * and the locale's language, creates the file and writes the header. Only after that does
 * m_writing let Write accept packets. Write rescales each packet from its encoder's time base to
 * the stream's. Stop writes the trailer only after a successful header, and Start calls Stop
 * first, so one helper can be used again.
 */
#include "recorder/WMWriterHelper.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "common/LangText.h"
#include "common/TraceLog.h"

namespace {

// The language of the user's locale ("zh" of "zh_CN.UTF-8"), empty for the C locale.
std::string LocaleLanguage()
{
    // For example, "zh_CN.UTF-8" gives "zh"; the loop stops at the first character that is not a
    // lowercase letter, or after 3 letters.
    std::string language;
    for (char c : DesktopLocale()) {
        if (c < 'a' || c > 'z' || language.size() >= 3)
            break;
        language += c;
    }
    // A single letter, as in the C locale, gives no language.
    return language.size() >= 2 ? language : std::string();
}

AVStream* AddStream(AVFormatContext* file, const AVCodecContext* context, const std::string& language)
{
    AVStream* stream = avformat_new_stream(file, nullptr);
    if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, context) < 0)
        return nullptr;
    // The header may change this time base; Write reads it for each packet.
    stream->time_base = AVRational{1, 1000};
    if (!language.empty())
        av_dict_set(&stream->metadata, "language", language.c_str(), 0);
    return stream;
}

}  // namespace

HRESULT CWMWriterHelper::Start(const std::string& path, const AVCodecContext* audio, const AVCodecContext* video)
{
    Stop();
    if (audio == nullptr && video == nullptr)
        return E_INVALIDARG;
    if (avformat_alloc_output_context2(&m_file, nullptr, "asf", path.c_str()) < 0 || m_file == nullptr)
        return E_OUTOFMEMORY;
    // Sound first, then pictures (stream numbers 1 and 2).
    m_audioContext = audio;
    m_videoContext = video;
    const std::string language = LocaleLanguage();
    if (audio && (m_audioStream = AddStream(m_file, audio, language)) == nullptr) {
        Stop();
        return E_FAIL;
    }
    if (video && (m_videoStream = AddStream(m_file, video, language)) == nullptr) {
        Stop();
        return E_FAIL;
    }
    // Made the user's alone before the muxer opens it (which keeps the mode it finds).
    const int own = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (own >= 0)
        close(own);
    int err = own < 0 ? AVERROR(errno) : avio_open(&m_file->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CWMWriterHelper::Start cannot create %s err=%d\n", path.c_str(), err);
        Stop();
        return E_FAIL;
    }
    err = avformat_write_header(m_file, nullptr);
    if (err < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CWMWriterHelper::Start header failed err=%d\n", err);
        // Closing here and then removing the file leaves no half-made file, and Stop skips the
        // trailer because m_writing is still false.
        avio_closep(&m_file->pb);
        std::remove(path.c_str());
        Stop();
        return E_FAIL;
    }
    m_writing = true;
    return S_OK;
}

void CWMWriterHelper::Write(AVPacket* packet, AVStream* stream, const AVCodecContext* context)
{
    if (!m_writing || stream == nullptr || packet == nullptr)
        return;
    // For example, an audio pts of 16000 at 16000 Hz becomes 1000 in a 1 ms stream.
    av_packet_rescale_ts(packet, context->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // A failed write is only logged, and the packet is lost.
    if (av_interleaved_write_frame(m_file, packet) < 0)
        WriteTraceLevel(TRACE_LEVEL_INFO, "CWMWriterHelper::Write stream %d lost a sample\n", stream->index);
}

void CWMWriterHelper::WriteAudio(AVPacket* packet)
{
    Write(packet, m_audioStream, m_audioContext);
}
void CWMWriterHelper::WriteVideo(AVPacket* packet)
{
    Write(packet, m_videoStream, m_videoContext);
}

void CWMWriterHelper::Stop()
{
    if (m_file) {
        // The trailer is written only once the header has succeeded.
        if (m_writing) {
            av_write_trailer(m_file);
            avio_closep(&m_file->pb);
        }
        avformat_free_context(m_file);
        m_file = nullptr;
    }
    m_audioStream = m_videoStream = nullptr;
    m_audioContext = m_videoContext = nullptr;
    m_writing = false;
}
