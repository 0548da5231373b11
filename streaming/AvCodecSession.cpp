/*
 * Owns one libavcodec context, frame and packet for a codec wrapper. Alloc makes all three,
 * SetExtraData and Open then work on that context, SendBytes feeds a decoder through the packet,
 * and Free releases everything.
 */
#include "streaming/AvCodecSession.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

bool CAvCodecSession::Alloc(const AVCodec* codec)
{
    // Free comes first, so a second Alloc does not keep the earlier objects.
    Free();
    if (codec == nullptr)
        return false;
    context = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (context && frame && packet) {
        // One thread: the wrappers are called from threads of their own already.
        context->thread_count = 1;
        return true;
    }
    // Whichever of the three was made is released, so false leaves all three pointers null.
    Free();
    return false;
}

bool CAvCodecSession::SetExtraData(const BYTE* data, std::size_t length)
{
    if (context == nullptr || length == 0)
        return context != nullptr;
    context->extradata = static_cast<std::uint8_t*>(av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata == nullptr)
        return false;
    std::memcpy(context->extradata, data, length);
    context->extradata_size = static_cast<int>(length);
    return true;
}

bool CAvCodecSession::Open(const AVCodec* codec)
{
    if (context != nullptr && avcodec_open2(context, codec, nullptr) >= 0)
        return true;
    Free();
    return false;
}

int CAvCodecSession::SendBytes(const BYTE* data, DWORD length)
{
    // The bound keeps length plus the padding av_new_packet adds within an int.
    if (length > static_cast<DWORD>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) ||
        av_new_packet(packet, static_cast<int>(length)) < 0)
        return AVERROR(ENOMEM);
    std::memcpy(packet->data, data, length);
    const int sent = avcodec_send_packet(context, packet);
    // The packet is emptied after each send, so the next call can fill it again.
    av_packet_unref(packet);
    return std::min(sent, 0);
}

void CAvCodecSession::Free()
{
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
