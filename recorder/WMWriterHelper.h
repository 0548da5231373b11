#pragma once
// Writes compressed sound and pictures into an ASF (.wmv) file through libavformat's ASF
// muxer: the header with both streams' formats when writing begins, the data packets
// interleaved by time, the final header (duration, packet count) and the index at the end.
// Used by one thread at a time.

#include <cstdint>
#include <string>

#include "recorder/LiveRecResult.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVPacket;
struct AVStream;

class CWMWriterHelper {
public:
    CWMWriterHelper() = default;
    ~CWMWriterHelper() { Stop(); }
    CWMWriterHelper(const CWMWriterHelper&) = delete;
    CWMWriterHelper& operator=(const CWMWriterHelper&) = delete;

    // Creates the file with a stream for each open encoder (either may be null, not
    // both); fails when the file cannot be created.
    HRESULT Start(const std::string& path, const AVCodecContext* audio, const AVCodecContext* video);
    // One packet of the audio or video encoder, stamped in that encoder's time base; a
    // packet that cannot be written is lost.
    void WriteAudio(AVPacket* packet);
    void WriteVideo(AVPacket* packet);
    // Finishes the file; nothing when not writing.
    void Stop();
    bool IsWriting() const { return m_writing; }

private:
    void Write(AVPacket* packet, AVStream* stream, const AVCodecContext* context);

    AVFormatContext* m_file = nullptr;
    AVStream* m_audioStream = nullptr;
    AVStream* m_videoStream = nullptr;
    const AVCodecContext* m_audioContext = nullptr;
    const AVCodecContext* m_videoContext = nullptr;
    bool m_writing = false;
};
