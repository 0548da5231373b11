/*
 * Decodes type-2 frames. The first byte of each frame is the sender's kind, the rest goes to
 * libavcodec's MPEG-4 decoder, and the picture is written in the output format fixed at start. It
 * is flipped when the sender's kind (RGB or YUV) differs from the output's. StartDecompress must
 * succeed first, because Decompress fails while the decoder is not open.
 */
#include "media/video/VideoDecoderMpeg4RF.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "media/imgfx/FramePlanes.h"
#include "media/video/VideoLog.h"

namespace {

constexpr BYTE kKindRgb = 0;
constexpr BYTE kKindYuv = 1;

}  // namespace

BOOL CVideoDecoderMpeg4RF::StartDecompress(const BITMAPINFOHEADER* output)
{
    if (!output)
        return FALSE;
    if (output->biWidth == 0 || output->biHeight == 0) {
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "CVideoDecoderMpeg4RF::StartDecompress mbiout.biout.width=%d, mbiout_biout.height=%d\n",
                      static_cast<int>(output->biWidth), static_cast<int>(output->biHeight));
        return FALSE;
    }
    m_output = *output;
    // Only these YUV layouts, 16-bit bitfields and RGB depths with a pixel-format mapping are
    // drawn; any other compression refuses the start.
    switch (m_output.biCompression) {
    case kFourCC_I420:
    case kFourCC_IYUV:
    case kFourCC_YV12:
    case kFourCC_YUY2:
    case kFourCC_YUYV:
    case kFourCC_YVYU:
    case kFourCC_UYVY: m_draws = true; break;
    case BI_BITFIELDS:
        if (m_output.biBitCount != 16)
            return FALSE;
        m_draws = true;
        break;
    case BI_RGB: m_draws = PixelFormatOf(m_output) != AV_PIX_FMT_NONE; break;  // 8 bits: decoded, not drawn
    default: return FALSE;
    }
    m_outputKind = IsRgbFormat(m_output) ? kKindRgb : kKindYuv;
    return m_decoder.Open("mpeg4", nullptr, 0) ? TRUE : FALSE;
}

BOOL CVideoDecoderMpeg4RF::Decompress(VIDEO_CODE_FRAME& frame)
{
    // At least two bytes are needed: the kind byte plus one byte of bitstream.
    if (!m_decoder.IsOpen() || !frame.pIn || frame.unInLen < 2 || !frame.pOut)
        return FALSE;
    // Any nonzero first byte counts as YUV, matching the encoder, which writes 1 for YUV input and
    // 0 for RGB.
    const BYTE senderKind = frame.pIn[0] ? kKindYuv : kKindRgb;
    const AVFrame* picture = m_decoder.Decode(frame.pIn + 1, static_cast<int>(frame.unInLen - 1));
    if (!picture)
        return FALSE;
    // An undrawable RGB depth still decodes every frame and reports success with unOutLen 0.
    if (!m_draws) {
        frame.unOutLen = 0;
        return TRUE;
    }
    const int written =
        m_decoder.Write(picture, m_output, false, senderKind != m_outputKind, frame.pOut, frame.unOutLen);
    if (written <= 0) {
        WriteVideoLog(
            TRACE_LEVEL_ERROR,
            "CVideoDecoderMpeg4RF::Decompress Error=0x%x, frame.bKeyFrame=%d,frame.unInLen=%d,frame.unOutLen=%d,"
            "\t\t   m_pVideoDec.width=%d,m_pVideoDec.height=%d,m_pVideoDec.bitstream_length=%d,"
            "m_pVideoDec.frame_number=%d\n",
            0u, frame.bKeyFrame, static_cast<int>(frame.unInLen), static_cast<int>(frame.unOutLen), picture->width,
            picture->height, static_cast<int>(frame.unInLen - 1), static_cast<int>(picture->coded_picture_number));
        return FALSE;
    }
    frame.unOutLen = static_cast<UINT>(written);
    return TRUE;
}

void CVideoDecoderMpeg4RF::Stop()
{
    m_decoder.Close();
}
