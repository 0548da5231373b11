/*
 * Wraps the type-1 decoder. Start builds its parameters from the output header and creates it, and
 * decompress passes each frame through with the caller's capacity and logs the call rate. Stop
 * deletes it and is also called by start and by the destructor.
 */
#include "media/video/VideoDecoderWMV9.h"

#include "media/video/PixelFormatCode.h"
#include "media/video/VideoLog.h"
#include "media/video/Wmv9Decoder.h"

namespace {

constexpr double kDecoderRate = 15.0;
constexpr int kRateLogLevel = 5;

}  // namespace

CVideoDecoderWMV9::~CVideoDecoderWMV9()
{
    Stop();
}

BOOL CVideoDecoderWMV9::StartDecompress(const BITMAPINFOHEADER* output)
{
    // Releasing any earlier decoder first lets StartDecompress be called again on the same object
    // without leaking.
    Stop();
    if (!output)
        return FALSE;
    if (output->biWidth == 0 || output->biHeight == 0) {
        WriteVideoLog(TRACE_LEVEL_ERROR,
                      "CVideoDecoderWMV9::StartDecompress mbiout.biout.width=%d, mbiout_biout.height=%d\n",
                      static_cast<int>(output->biWidth), static_cast<int>(output->biHeight));
        return FALSE;
    }
    ST_WMV9_DEC_PARAM param{};
    param.nWidth = output->biWidth;
    // The height is taken as a magnitude, so a bottom-up header with a negative height gives a
    // positive decoder height.
    param.nHeight = AbsHeight(*output);
    // The decoder is told 15 frames per second whatever rate the sender uses.
    param.dFrameRate = kDecoderRate;
    param.nOutputFormat = Wmv9FormatCode(*output, true);
    WriteVideoLog(TRACE_LEVEL_ERROR, "CVideoDecoderWMV9::StartDecompress compress=%d, width=%d, height=%d\n",
                  static_cast<int>(output->biCompression), param.nWidth, param.nHeight);
    m_decoder = WMV9_CreateDecoder(&param);
    return m_decoder ? TRUE : FALSE;
}

BOOL CVideoDecoderWMV9::Decompress(VIDEO_CODE_FRAME& frame)
{
    if (!m_decoder || !frame.pIn || !frame.pOut)
        return FALSE;
    unsigned length = frame.unOutLen;
    const int result = m_decoder->Decode(frame.pIn, static_cast<int>(frame.unInLen), frame.pOut, &length);
    double rate = 0;
    if (m_rate.Count(&rate))
        WriteVideoLog(kRateLogLevel, "WMV9 Decoding Rate=%.2f\n", rate);
    // When no picture came out, unOutLen keeps its entry value and the caller's buffer holds
    // nothing new.
    if (result == WMV9_NOTHING)
        return FALSE;
    frame.unOutLen = length;
    return TRUE;
}

void CVideoDecoderWMV9::Stop()
{
    delete m_decoder;
    m_decoder = nullptr;
}
