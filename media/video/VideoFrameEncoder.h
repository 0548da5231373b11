#pragma once
// The encode stage of the capture-and-encode path: opens the encoder of an encoder-table
// row for the capture format, compresses frames into its fixed 2 MiB output buffer behind
// the encoded-frame header (size code, 7-byte custom size, key-frame sequence counted
// from 1 and wrapping after 255, frame index since the key frame) and hands each frame
// to a sink.
//
// Threads: Open/Close on the caller's thread, Encode on the capture worker; the encoder
// lock serialises them, and the sink is called with it held (it must not call back in).

#include <functional>
#include <mutex>
#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/video/VideoCodeFrame.h"
#include "media/video/VideoEncoder.h"

class CVideoFrameEncoder {
public:
    static constexpr size_t kOutputSize = 2097152;
    static constexpr size_t kHeaderOffset = 64;  // room in front for the packet headers

    // (frame with its header, length, key frame)
    using FrameSink = std::function<void(const BYTE* frame, int length, bool key)>;

    CVideoFrameEncoder();
    ~CVideoFrameEncoder();
    CVideoFrameEncoder(const CVideoFrameEncoder&) = delete;
    CVideoFrameEncoder& operator=(const CVideoFrameEncoder&) = delete;

    // Opens the encoder of table row `codecRow` for frames of `capture`; false (no
    // encoder) for a row that does not exist or an encoder that refuses the format.
    bool Open(const BITMAPINFOHEADER& capture, int codecRow, const VIDEO_ENCODE_PARAM& param);
    void Close();
    bool IsOpen() const;

    // Compresses one frame; calls the sink with the encoded frame. Returns the frame's
    // length with its header, 0 when the encoder is closed or the frame failed.
    int Encode(const BYTE* frame, int length, const FrameSink& sink);

    int HeaderLength() const;

private:
    mutable std::mutex m_lock;  // guards everything below
    CVideoEncoder* m_encoder = nullptr;
    std::vector<BYTE> m_output;
    VideoFrameHeader m_header;
    int m_headerLength = VideoFrameHeader::kShortSize;
};
