/*
 * Puts each compressed frame behind the encoded-frame header in one reused output buffer and hands
 * it to a sink. Open picks the encoder and fixes the header's size fields, and Encode updates the
 * key-frame fields per frame. Close drops back to the short header. Every member takes the one
 * lock, so Encode never sees an encoder halfway through being replaced.
 */
#include "media/video/VideoFrameEncoder.h"

#include "media/video/VideoCodecFactory.h"
#include "media/video/VideoLog.h"

// The buffer is sized once. Each frame starts kHeaderOffset (64) bytes in, leaving room in front
// for packet headers.
CVideoFrameEncoder::CVideoFrameEncoder() : m_output(kOutputSize) {}

CVideoFrameEncoder::~CVideoFrameEncoder()
{
    Close();
}

bool CVideoFrameEncoder::Open(const BITMAPINFOHEADER& capture, int codecRow, const VIDEO_ENCODE_PARAM& param)
{
    std::lock_guard lock(m_lock);
    // The old encoder is stopped before the row is looked up, so a failed Open does not leave it
    // running.
    VIDEO_Encode_StopCompress(&m_encoder);
    int type = 0;
    if (!VIDEO_Encode_GetType(codecRow, &type))
        return false;
    m_encoder = VIDEO_Encode_StartCompress(type, &capture, &param);
    // The key-frame sequence runs on across restarts; the rest of the header is new.
    m_header.keyFrame = false;
    m_header.codecType = static_cast<BYTE>(type);
    m_header.width = static_cast<WORD>(capture.biWidth);
    m_header.height = static_cast<WORD>(AbsHeight(capture));
    m_header.sizeCode = VideoFrameHeader::CodeOfSize(m_header.width, m_header.height);
    // m_headerLength decides where Encode places the compressed data and how long each frame is.
    m_headerLength = m_header.Size();
    return m_encoder != nullptr;
}

void CVideoFrameEncoder::Close()
{
    std::lock_guard lock(m_lock);
    VIDEO_Encode_StopCompress(&m_encoder);
    m_headerLength = VideoFrameHeader::kShortSize;
}

bool CVideoFrameEncoder::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_encoder != nullptr;
}

int CVideoFrameEncoder::HeaderLength() const
{
    std::lock_guard lock(m_lock);
    return m_headerLength;
}

int CVideoFrameEncoder::Encode(const BYTE* frame, int length, const FrameSink& sink)
{
    std::lock_guard lock(m_lock);
    // These cases return before the header is touched, so the frame index does not move.
    if (!m_encoder || !frame || length <= 0)
        return 0;
    BYTE* start = m_output.data() + kHeaderOffset;
    VIDEO_CODE_FRAME code;
    code.pIn = frame;
    code.unInLen = static_cast<UINT>(length);
    code.pOut = start + m_headerLength;
    // The encoder is told how much room there is behind the header.
    code.unOutLen = static_cast<UINT>(m_output.size() - kHeaderOffset - m_headerLength);
    if (!VIDEO_Encode_Compress(m_encoder, &code)) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "<CVideoCapEncDS::ProcessCaptureData>, Compress failed! \n");
        return 0;
    }
    m_header.keyFrame = code.bKeyFrame != 0;
    if (m_header.keyFrame) {
        ++m_header.keySequence;  // BYTE: 255 wraps to 0
        m_header.frameIndex = 0;
    }
    // The header is written after the key-frame update so it carries this frame's flag and index.
    // The index then moves on for the next frame.
    m_header.Write(start);
    ++m_header.frameIndex;
    // unOutLen now holds the encoded length. For example, 1,000 bytes behind a header of h bytes
    // gives 1,000 + h.
    const int total = static_cast<int>(code.unOutLen) + m_headerLength;
    // Empty output skips the sink, but the header-only length is still returned.
    if (sink && code.unOutLen != 0)
        sink(start, total, m_header.keyFrame);
    return total;
}
