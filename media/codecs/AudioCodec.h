#pragma once
// Base of the audio codecs: framing of PCM into whole codec frames (a partial frame
// waits for the next call) and of payloads into whole encoded frames. A codec whose
// Init failed codes nothing.

#include <vector>

#include "platform/WinTypes.h"

class CAudioCodec {
public:
    virtual ~CAudioCodec() = default;

    // flag: 1 on the send side, 16 on the receive side; any nonzero value builds both
    // directions.
    virtual bool Init(int bitRate, int flag) = 0;
    // Exactly one PCM frame in, at least one encoded frame of room: bytes written, else 0.
    virtual int EncodeFrame(const short* pcm, int bytes, BYTE* out, int capacity) = 0;
    // Exactly one encoded frame in, at least one PCM frame of room: bytes written, else 0.
    virtual int DecodeFrame(const BYTE* bits, int bytes, short* out, int capacity) = 0;
    // One frame was lost or came too late: the codec's erasure rule fills one PCM frame
    // (at least one PCM frame of room). Returns the bytes written; 0 for a codec without
    // such a rule.
    virtual int ConcealFrame(short* /*out*/, int /*capacity*/) { return 0; }

    // Encodes whole frames, keeping a partial one for the next call. Returns the bytes
    // written, or -1 when capacity is short of what the input can produce.
    int Encode(const short* pcm, int bytes, BYTE* out, int capacity);
    // Decodes every whole encoded frame of the payload into consecutive PCM frames and
    // returns their size; 0 when capacity is short. A frame that cannot be decoded
    // comes out as silence.
    int Decode(const BYTE* bits, int bytes, short* out, int capacity);

    int PcmFrameSize() const { return m_pcmFrameSize; }
    int EncodedFrameSize() const { return m_encodedFrameSize; }
    int SampleRate() const { return m_sampleRate; }

protected:
    void SetFraming(int pcmFrameSize, int encodedFrameSize, int sampleRate);

private:
    int m_pcmFrameSize = 0;
    int m_encodedFrameSize = 0;
    int m_sampleRate = 0;
    std::vector<BYTE> m_pending;
    int m_pendingBytes = 0;
};
