/*
 * Maps AMR-WB bit rates to modes and storage-frame sizes through kModes, and wraps one vo-amrwbenc
 * encoder and one opencore-amrwb decoder instance. Init releases any earlier instances, sets the
 * framing for the chosen mode and creates both instances only when flag is nonzero. EncodeFrame
 * and DecodeFrame each handle one 640-byte PCM frame, going through a local zeroed 64-byte frame.
 */
#include "media/codecs/AudioCodecAmrWb.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <cstring>
#include <iterator>

namespace {

struct ModeRow {
    int bitRate;
    int frameSize;
};

// A row's index is its mode number, and each frame size includes the header octet.
constexpr ModeRow kModes[] = {
    {6600, 18}, {8850, 24}, {12650, 33}, {14250, 37}, {15850, 41}, {18250, 47}, {19850, 51}, {23050, 59}, {23850, 61},
};

// Room for the largest storage frame, so a header naming another mode never makes the
// decoder read past what it was given.
constexpr int kLargestFrame = 64;

}  // namespace

int CAudioCodecAmrWb::FrameSizeOfMode(int mode)
{
    // For example, mode 2 gives 33 bytes, while a mode of -1 or 9 gives 0.
    return mode >= 0 && mode < static_cast<int>(std::size(kModes)) ? kModes[mode].frameSize : 0;
}

int CAudioCodecAmrWb::ModeOfBitRate(int bitRate)
{
    for (int mode = 0; mode < static_cast<int>(std::size(kModes)); ++mode)
        if (kModes[mode].bitRate == bitRate)
            return mode;
    return -1;
}

CAudioCodecAmrWb::~CAudioCodecAmrWb()
{
    Release();
}

void CAudioCodecAmrWb::Release()
{
    if (m_encoder)
        E_IF_exit(m_encoder);
    if (m_decoder)
        D_IF_exit(m_decoder);
    // Clearing both pointers lets a later Init or the destructor call Release again without a
    // second exit.
    m_encoder = m_decoder = nullptr;
}

bool CAudioCodecAmrWb::Init(int bitRate, int flag)
{
    Release();
    m_mode = ModeOfBitRate(bitRate);
    if (m_mode < 0) {
        // With the framing cleared, Encode and Decode of this codec return 0.
        SetFraming(0, 0, 0);
        return false;
    }
    SetFraming(kPcmFrame, FrameSizeOfMode(m_mode), 16000);
    // With flag 0 only the framing is set, and EncodeFrame and DecodeFrame return 0 for lack of
    // instances.
    if (flag == 0)
        return true;
    m_encoder = E_IF_init();
    m_decoder = D_IF_init();
    return m_encoder && m_decoder;
}

int CAudioCodecAmrWb::EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity)
{
    if (!m_encoder || !pcm || !out || bytes != kPcmFrame || capacity < EncodedFrameSize())
        return 0;
    BYTE frame[kLargestFrame] = {};
    const int written = E_IF_encode(m_encoder, m_mode, pcm, frame, 0);
    // Output is accepted only when it is positive and fits the caller's room.
    if (written <= 0 || written > capacity)
        return 0;
    std::memcpy(out, frame, written);
    return written;
}

int CAudioCodecAmrWb::DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity)
{
    if (!m_decoder || !bits || !out || bytes != EncodedFrameSize() || capacity < kPcmFrame)
        return 0;
    BYTE frame[kLargestFrame] = {};
    std::memcpy(frame, bits, bytes);
    D_IF_decode(m_decoder, frame, out, _good_frame);
    // A full PCM frame is reported whatever the frame held.
    return kPcmFrame;
}
