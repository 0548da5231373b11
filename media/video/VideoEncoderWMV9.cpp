/*
 * Wraps the type-1 encoder. BuildSettings turns the input header and parameters into the encoder's
 * settings. StartCompress releases any previous encoder and creates a new one from those settings.
 * Compress passes each frame through with the caller's capacity and marks a key frame from the
 * encoder's result.
 */
#include "media/video/VideoEncoderWMV9.h"

#include <algorithm>
#include <cstring>

#include "media/video/PixelFormatCode.h"
#include "media/video/VideoLog.h"
#include "media/video/Wmv9Encoder.h"

namespace {

constexpr int kDefaultFrameRate = 15;
constexpr int kRateLogLevel = 5;

}  // namespace

CVideoEncoderWMV9::~CVideoEncoderWMV9()
{
    Stop();
}

bool CVideoEncoderWMV9::BuildSettings(const BITMAPINFOHEADER& input, const VIDEO_ENCODE_PARAM& param,
                                      ST_WMV9_ENC_PARAM* s)
{
    // The settings start zeroed, so any field not set below reaches the encoder as 0.
    std::memset(s, 0, sizeof *s);
    s->nInputFormat = Wmv9FormatCode(input, false);
    if (s->nInputFormat == WMV9_FMT_NONE)
        return false;
    // Only modes 0 and 1 are accepted; any other mode refuses the start.
    switch (param.EncodeMode) {
    case VIDEO_ENCODE_CBR: s->nMode = WMV9_MODE_CBR_1PASS; break;
    case VIDEO_ENCODE_VBR: s->nMode = WMV9_MODE_VBR_QUALITY; break;
    default: return false;
    }
    const int rate = param.nFrameRate > 0 ? param.nFrameRate : kDefaultFrameRate;
    s->nWidth = input.biWidth;
    s->nHeight = AbsHeight(input);
    s->dFrameRate = rate;
    s->nBitRate = param.nBitRate;
    // The peak is 1.2 times the target: 500000 bit/s gives 600000.
    s->nPeakBitRate = static_cast<int>(param.nBitRate * 1.2);
    // Converts the key distance from frames to milliseconds at the chosen rate: 30 frames at 15
    // fps gives 2000 ms.
    s->nKeyDistanceMs = param.nKeyFrameInterval * 1000 / rate;
    s->nQuality = param.nQuality;
    s->nComplexity = std::clamp(param.nComplexity, 0, 2);
    return true;
}

BOOL CVideoEncoderWMV9::StartCompress(const BITMAPINFOHEADER* input, const VIDEO_ENCODE_PARAM* param)
{
    Stop();
    if (!input || !param || !BuildSettings(*input, *param, &m_settings))
        return FALSE;
    HRESULT hr = WMV9_S_OK;
    m_encoder = CWmv9Encoder::Create(m_settings, &hr);
    if (!m_encoder) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoEncoderWMV9::StartCompress width=%d, height=%d, result=0x%x\n",
                      m_settings.nWidth, m_settings.nHeight, static_cast<unsigned>(hr));
        return FALSE;
    }
    return TRUE;
}

BOOL CVideoEncoderWMV9::Compress(VIDEO_CODE_FRAME& frame)
{
    if (!m_encoder || !frame.pIn || !frame.pOut)
        return FALSE;
    unsigned length = frame.unOutLen;
    const int result = m_encoder->Encode(frame.pIn, static_cast<int>(frame.unInLen), frame.pOut, &length, 0);
    double rate = 0;
    if (m_rate.Count(&rate))
        WriteVideoLog(kRateLogLevel, "WMV9 Encoding Rate=%.2f\n", rate);
    // A call with no output returns FALSE and leaves unOutLen and bKeyFrame as they were.
    if (result == WMV9_NOTHING)
        return FALSE;
    frame.unOutLen = length;
    frame.bKeyFrame = result == WMV9_KEY_FRAME;
    return TRUE;
}

void CVideoEncoderWMV9::Stop()
{
    delete m_encoder;
    m_encoder = nullptr;
}
