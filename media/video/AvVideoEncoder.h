#pragma once
// One libavcodec video encoder fed with the engine's frames: the input (any frame format
// the image-filter library knows) is written into a 4:2:0 picture, encoded, and the
// packet handed back. No B-frames: a frame in gives its packet out. Used by one thread.

#include <string>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/FrameScaler.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct AvEncodeSettings {
    std::string codec;  // "libx264", "mpeg4"
    int width = 0;
    int height = 0;
    int timeBaseNum = 1;  // one tick per frame
    int timeBaseDen = 15;
    int gop = 15;
    int bitRate = 0;     // bit/s, 0 = not rate-controlled
    int maxRate = 0;     // bit/s
    int bufferSize = 0;  // bits
    int fixedQuant = 0;  // 1..31: constant quantiser (MPEG-4), 0 = rate control
    double crf = -1;     // x264 constant rate factor, < 0 = none
    std::string preset, tune, profile, x264Params;
    bool globalHeader = false;
    // One thread per encoder: a camera's frames are small, and threads that must all be
    // scheduled for every frame stall on a busy machine.
    int threads = 1;
};

class CAvVideoEncoder {
public:
    CAvVideoEncoder() = default;
    ~CAvVideoEncoder();
    CAvVideoEncoder(const CAvVideoEncoder&) = delete;
    CAvVideoEncoder& operator=(const CAvVideoEncoder&) = delete;

    // input: the frame format given to Encode. upright: bottom-up RGB rows are taken in
    // picture order (else in memory order, first memory row on top).
    bool Open(const AvEncodeSettings& settings, const BITMAPINFOHEADER& input, bool upright);
    void Close();
    bool IsOpen() const { return m_ctx != nullptr; }

    // Encodes one frame of `length` bytes. Returns the packet's size (> 0) with *data
    // valid until the next call, 0 when no packet came out, -1 on failure.
    int Encode(const BYTE* frame, int length, bool forceKey, const BYTE** data, bool* key);

    // The codec's global headers (H.264: SPS and PPS, Annex B), empty without.
    const BYTE* Extradata() const;
    int ExtradataSize() const;
    // An opened libavcodec encoder with exactly these settings (4:2:0 input), or null.
    static AVCodecContext* OpenContext(const AvEncodeSettings& settings);

    // Frames given to Encode so far.
    long FramesIn() const { return m_pts; }

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    CFrameScaler m_scaler;  // the caller's frame into m_frame, read only inside the caller's memory
    BITMAPINFOHEADER m_input{};
    long m_pts = 0;
};
