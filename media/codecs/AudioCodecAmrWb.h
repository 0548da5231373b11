#pragma once
// AMR-WB (3GPP TS 26.204): vo-amrwbenc encodes, opencore-amrwb decodes. A frame is the
// octet-aligned storage frame of RFC 4867: one header octet (frame type in bits 6-3,
// quality bit 2 set), then the speech bits padded to whole octets.

#include "media/codecs/AudioCodec.h"

class CAudioCodecAmrWb : public CAudioCodec {
public:
    static constexpr int kPcmFrame = 640;  // 320 samples, 20 ms at 16 kHz

    ~CAudioCodecAmrWb() override;

    // Bit rates 6,600 to 23,850 pick modes 0 to 8; any other rate fails.
    bool Init(int bitRate, int flag) override;
    int EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity) override;
    int DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity) override;

    int Mode() const { return m_mode; }
    // The storage frame size of a mode 0..8, header included; 0 for others.
    static int FrameSizeOfMode(int mode);
    // The mode of a bit rate, or -1.
    static int ModeOfBitRate(int bitRate);

private:
    void Release();

    void* m_encoder = nullptr;
    void* m_decoder = nullptr;
    int m_mode = -1;
};
