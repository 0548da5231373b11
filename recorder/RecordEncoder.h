#pragma once
// The recorder's two encoders: raw pictures of the block's picture format to WMV
// (libavcodec wmv2) and PCM blocks of its audio format to Windows Media Audio (wmav2).
// Pictures of any supported layout are converted to the encoder's planar YUV first.
// Used by one thread at a time (the recorder's opener, then its writer thread).

#include <cstdint>
#include <functional>
#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/imgfx/FrameScaler.h"
#include "recorder/LiveRecResult.h"
#include "recorder/QVLiveRec.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CRecordEncoder {
public:
    // Takes each compressed packet, stamped in its encoder's time base (video: 1 ms;
    // sound: one sample).
    using PacketSink = std::function<void(AVPacket* packet)>;

    // The smallest bit rate the WMA encoder takes; lower asked rates are raised to it.
    static constexpr DWORD kMinAudioBitRate = 24000;

    CRecordEncoder() = default;
    ~CRecordEncoder();
    CRecordEncoder(const CRecordEncoder&) = delete;
    CRecordEncoder& operator=(const CRecordEncoder&) = delete;

    HRESULT OpenAudio(const ST_WMV_RECORD_PARAM& param);
    HRESULT OpenVideo(const ST_WMV_RECORD_PARAM& param);
    bool AudioOpen() const { return m_audio != nullptr; }
    bool VideoOpen() const { return m_video != nullptr; }
    const AVCodecContext* AudioContext() const { return m_audio; }
    const AVCodecContext* VideoContext() const { return m_video; }
    // Bytes of one raw picture of the block's format.
    std::int64_t PictureBytes() const { return m_pictureBytes; }

    // timeMs: where the block's first sample lies in the file. Sound is cut into the
    // encoder's frames; it runs on continuously unless the stamps move away by more
    // than a jump (lost blocks).
    HRESULT EncodeAudio(const BYTE* pcm, DWORD length, std::int64_t timeMs, const PacketSink& sink);
    // timeMs: the picture's time in the file; a picture shorter than the format is refused.
    HRESULT EncodeVideo(const BYTE* picture, DWORD length, std::int64_t timeMs, const PacketSink& sink);
    // The sound still held and every delayed packet.
    void Flush(const PacketSink& audioSink, const PacketSink& videoSink);
    void Close();

private:
    bool MakeConverter(const ST_WMV_RECORD_PARAM& param);
    HRESULT SendFrame(AVCodecContext* context, AVFrame* frame, const PacketSink& sink);
    HRESULT EncodeAudioFrames(bool final, const PacketSink& sink);

    AVCodecContext* m_video = nullptr;
    AVFrame* m_videoFrame = nullptr;
    CFrameScaler m_converter;      // reads the caller's picture only inside its memory
    BITMAPINFOHEADER m_picture{};  // how the raw pictures lie
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_pictureBytes = 0;
    std::int64_t m_lastVideoMs = -1;

    AVCodecContext* m_audio = nullptr;
    AVFrame* m_audioFrame = nullptr;
    AVPacket* m_packet = nullptr;  // reused for every packet of both encoders
    WAVEFORMATEX m_wfx{};
    std::vector<float> m_pending;     // interleaved samples waiting for a whole frame
    std::int64_t m_pendingStart = 0;  // sample time of m_pending's first sample
    std::int64_t m_nextAudioPts = 0;  // the first sample time not yet encoded
};
