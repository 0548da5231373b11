#pragma once
// One libavcodec video decoder (one thread, no frame threading, so a packet in gives its
// picture out), and the writing of its pictures into an engine frame format. Used by one thread.

#include <string>
#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/FrameScaler.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CAvVideoDecoder {
public:
    CAvVideoDecoder() = default;
    ~CAvVideoDecoder();
    CAvVideoDecoder(const CAvVideoDecoder&) = delete;
    CAvVideoDecoder& operator=(const CAvVideoDecoder&) = delete;

    // codec: "h264" or "mpeg4"; extradata: the stream's global headers or none.
    bool Open(const std::string& codec, const BYTE* extradata, int extradataSize);
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }

    // Decodes one packet; the picture, or null when none came out (or the data was bad).
    const AVFrame* Decode(const BYTE* data, int size);

    // Writes a decoded picture into a frame of `format` at dst (capacity bytes). The
    // picture must have the format's size. upright: bottom-up RGB gets the picture's top
    // row last in memory (else rows go in memory order); flip reverses the row order
    // once more. Returns the bytes written, 0 when it does not fit or cannot be written.
    int Write(const AVFrame* picture, const BITMAPINFOHEADER& format, bool upright, bool flip, BYTE* dst,
              std::int64_t capacity);

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    CFrameScaler m_scaler;
    std::vector<BYTE> m_input;  // the packet with libavcodec's zero padding behind it
};
