#pragma once
// The type-1 decoder object behind WMV9_CreateDecoder/WMV9_Decode: FFmpeg's H.264 decoder,
// created with the first key frame's private data and re-created when a key frame brings
// other private data. Pictures come out in the output format of the settings block.

#include <vector>

#include "media/imgfx/BitmapInfo.h"
#include "media/video/AvVideoDecoder.h"
#include "media/video/Wmv9Codec.h"

class CWmv9Decoder {
public:
    explicit CWmv9Decoder(const ST_WMV9_DEC_PARAM& param);

    int Decode(const BYTE* in, int length, BYTE* out, unsigned* outLength);

    // The result of the last decoder set-up (WMV9_S_OK when none failed).
    HRESULT LastSetupResult() const { return m_setup; }
    // How often a decoder was created, for telling reuse from re-creation.
    int DecodersCreated() const { return m_created; }
    const BITMAPINFOHEADER& OutputFormat() const { return m_output; }

private:
    bool CreateDecoder(const BYTE* privateData, std::uint32_t length);
    int DecodePicture(const BYTE* picture, int length, int result, BYTE* out, unsigned* outLength);

    ST_WMV9_DEC_PARAM m_param{};
    BITMAPINFOHEADER m_output{};
    bool m_outputKnown = false;
    std::vector<BYTE> m_private;
    CAvVideoDecoder m_decoder;
    HRESULT m_setup = WMV9_S_OK;
    int m_created = 0;
};
