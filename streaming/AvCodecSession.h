#pragma once
// The libavcodec objects a codec wrapper works with: the codec's context, one frame and
// one packet, made, opened and freed together.

#include <cstddef>

#include "platform/WinTypes.h"

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CAvCodecSession {
public:
    CAvCodecSession() = default;
    ~CAvCodecSession() { Free(); }
    CAvCodecSession(const CAvCodecSession&) = delete;
    CAvCodecSession& operator=(const CAvCodecSession&) = delete;

    // Makes the three for the codec; false, with nothing kept, when one cannot be made.
    bool Alloc(const AVCodec* codec);
    // Gives the context the codec's private data (before Open); false without memory.
    bool SetExtraData(const BYTE* data, std::size_t length);
    // Opens the context as set up; on failure everything is freed.
    bool Open(const AVCodec* codec);
    // Hands a decoder one packet of these bytes (copied into a padded packet): 0, or the
    // decoder's negative AVERROR when it did not take them (AVERROR(EAGAIN): not now).
    int SendBytes(const BYTE* data, DWORD length);
    void Free();

    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};
