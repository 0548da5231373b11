/*
 * Encodes frames with libavcodec's MPEG-4 encoder. StartCompress fills defaults into a copy of the
 * parameters, turns them into encoder settings and opens the encoder. Each Compress then encodes
 * one frame and prefixes the kind byte of the input format. Variable-rate mode uses a fixed
 * quantiser taken from the quality percent, and any other mode asks for a constant bit rate.
 */
#include "media/video/VideoEncoderMpeg4RF.h"

#include <algorithm>
#include <cstring>

#include "media/video/VideoLog.h"

namespace {

constexpr BYTE kKindRgb = 0;
constexpr BYTE kKindYuv = 1;

bool TakesInput(const BITMAPINFOHEADER& in)
{
    if (in.biCompression == BI_RGB)
        return in.biBitCount == 15 || in.biBitCount == 16 || in.biBitCount == 24 || in.biBitCount == 32;
    switch (in.biCompression) {
    case kFourCC_YUY2:
    case kFourCC_YUYV:
    case kFourCC_YVYU:
    case kFourCC_UYVY:
    case kFourCC_I420:
    case kFourCC_YV12:
    case kFourCC_IYUV: return true;
    default: return false;
    }
}

}  // namespace

// Maps 0 to 100 percent onto quantiser 31 down to 2: for example 50 gives 31 - 1450/100 = 17, and
// values outside that range are clamped to 1..31.
int CVideoEncoderMpeg4RF::QuantiserOf(int quality)
{
    return std::clamp(31 - quality * 29 / 100, 1, 31);
}

bool CVideoEncoderMpeg4RF::BuildSettings(const BITMAPINFOHEADER& input, VIDEO_ENCODE_PARAM* p, AvEncodeSettings* s)
{
    // A zero frame rate resets both the rate and the key interval to 15, overriding any interval
    // given. A zero interval alone becomes equal to the frame rate, so one key frame per second's
    // worth of frames.
    if (p->nFrameRate == 0) {
        p->nFrameRate = kDefaultFrameRate;
        p->nKeyFrameInterval = kDefaultFrameRate;
    }
    if (p->nKeyFrameInterval == 0)
        p->nKeyFrameInterval = p->nFrameRate;
    if (input.biWidth == 0 || input.biHeight == 0 || p->nFrameRate < 0 || p->nKeyFrameInterval < 0 ||
        !TakesInput(input))
        return false;
    *s = AvEncodeSettings{};
    s->codec = "mpeg4";
    s->width = input.biWidth;
    s->height = AbsHeight(input);
    s->timeBaseNum = 1;
    s->timeBaseDen = p->nFrameRate;
    s->gop = p->nKeyFrameInterval;
    if (p->EncodeMode == VIDEO_ENCODE_VBR) {
        s->fixedQuant = QuantiserOf(p->nQuantQuality);
    } else {
        // The bit rate has a floor of 8000 bit/s, and the rate cap and the buffer both equal it:
        // 500000 gives maxRate and bufferSize 500000.
        s->bitRate = std::max(p->nBitRate, 8000);
        s->maxRate = s->bitRate;
        s->bufferSize = s->bitRate;
    }
    return true;
}

BOOL CVideoEncoderMpeg4RF::StartCompress(const BITMAPINFOHEADER* input, const VIDEO_ENCODE_PARAM* param)
{
    Stop();
    if (!input || !param)
        return FALSE;
    m_param = *param;
    if (!BuildSettings(*input, &m_param, &m_settings)) {
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "CVideoEncoderMpeg4RF::StartCompress biIn.width=%d,biIn.height=%d,\t\t\tparam.EncodeMode=%d,"
                      "param.nBitRate=%d,param.nFrameRate=%d,param.nKeyFrameInterval=%d,param.nQuality=%d\n",
                      static_cast<int>(input->biWidth), static_cast<int>(input->biHeight), m_param.EncodeMode,
                      m_param.nBitRate, m_param.nFrameRate, m_param.nKeyFrameInterval, m_param.nQuality);
        return FALSE;
    }
    m_input = *input;
    // RGB 15 is stored in 16-bit words.
    if (m_input.biCompression == BI_RGB && m_input.biBitCount == 15)
        m_input.biBitCount = 16;
    // This kind byte is written at the front of every output frame, and the decoder flips the
    // picture when it differs from its own output kind.
    m_inputKind = IsRgbFormat(m_input) ? kKindRgb : kKindYuv;
    m_frameNumber = 0;
    return m_encoder.Open(m_settings, m_input, false) ? TRUE : FALSE;
}

BOOL CVideoEncoderMpeg4RF::Compress(VIDEO_CODE_FRAME& frame)
{
    if (!m_encoder.IsOpen() || !frame.pIn || !frame.pOut || frame.unOutLen < 1)
        return FALSE;
    const BYTE* data = nullptr;
    bool key = false;
    const int produced = m_encoder.Encode(frame.pIn, static_cast<int>(frame.unInLen), false, &data, &key);
    // One byte of pOut is reserved for the kind, so produced must fit in unOutLen - 1, and
    // unOutLen is at least 1 here, so that subtraction cannot wrap. A frame that does not fit
    // fails before anything is written to pOut.
    if (produced <= 0 || static_cast<UINT>(produced) > frame.unOutLen - 1) {
        WriteVideoLog(
            TRACE_LEVEL_ERROR,
            "CVideoEncoderMpeg4RF::Compress frame.unInLen=%d,frame.bKeyFrame=%d,\t\t\tm_pVideoEnc->frame_number=%d,"
            "m_EncodeParam.nKeyFrameInterval=%d,m_EncodeParam.nFrameRate=%d\n",
            static_cast<int>(frame.unInLen), frame.bKeyFrame, m_frameNumber, m_param.nKeyFrameInterval,
            m_param.nFrameRate);
        return FALSE;
    }
    frame.pOut[0] = m_inputKind;
    std::memcpy(frame.pOut + 1, data, static_cast<size_t>(produced));
    frame.unOutLen = static_cast<UINT>(produced + 1);
    frame.bKeyFrame = key;
    // The counter wraps at the key interval, with 1 used in place of 0 so the modulo cannot divide
    // by zero. It is read only by the error log line above.
    m_frameNumber = (m_frameNumber + 1) % std::max(1, m_param.nKeyFrameInterval);
    return TRUE;
}

void CVideoEncoderMpeg4RF::Stop()
{
    m_encoder.Close();
}
