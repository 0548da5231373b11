/*
 * Builds and reads the stream's byte layouts: protocol messages, the stream header with its format
 * blocks, and the per-frame audio and video heads, with multi-byte fields little-endian. Readers
 * reject data shorter than their layout. CutFrame writes each piece's head into the frame buffer
 * itself, just before that piece's data.
 */
#include "streaming/StreamFormats.h"

#include "platform/LittleEndian.h"

namespace qvstream {

Bytes MakeHello()
{
    return Bytes{CMD_ACTIVE, STREAM_HELLO_BODY};
}

Bytes MakeActive()
{
    return Bytes{CMD_ACTIVE, CMD_ACTIVE_BODY};
}

Bytes MakeLogin(WORD userId, DWORD password)
{
    Bytes out{CMD_REQUEST_LOGIN_SCREEN_SERVER};
    qv::AppendLe16(out, userId);
    qv::AppendLe32(out, password);
    return out;
}

Bytes MakeStartRecv(WORD srcId, DWORD srcPassword, bool start)
{
    Bytes out{CMD_REQUEST_START_RECV_SCREEN_DATA};
    qv::AppendLe16(out, srcId);
    qv::AppendLe32(out, srcPassword);
    out.push_back(start ? 1 : 0);
    return out;
}

Bytes MakeStreamData(BYTE kind, BYTE version, const BYTE* data, std::size_t length, bool first, bool last)
{
    // A null data pointer is accepted only with length 0, which yields the bare 3-byte prefix.
    if (length > kMaxStreamPayload || (data == nullptr && length > 0))
        return {};
    Bytes out;
    out.reserve(kStreamDataPrefix + length);
    out.push_back(CMD_STREAM_DATA);
    out.push_back(kind);
    // Flags byte: bit 0 first, bits 1..6 version, bit 7 last. For example, version 5 on a whole
    // frame gives 1 | 0x0A | 0x80 = 0x8B.
    out.push_back(static_cast<BYTE>((first ? 1 : 0) | (version & 0x3F) << 1 | (last ? 0x80 : 0)));
    out.insert(out.end(), data, data + length);
    return out;
}

Bytes MakeAnswer(BYTE code, WORD error)
{
    Bytes out{code};
    qv::AppendLe16(out, error);
    // The trailing zero makes every answer 4 bytes long.
    out.push_back(0);
    return out;
}

Bytes MakeStartStop(bool start)
{
    return Bytes{CMD_NOTIFY_START_STOP_SEND_SCREEN_DATA, static_cast<BYTE>(start ? 1 : 0)};
}

bool ParseClientRequest(const BYTE* data, std::size_t length, ClientRequest& out)
{
    // Even CMD_ACTIVE needs its second byte, so any message shorter than 2 bytes is rejected.
    if (data == nullptr || length < 2)
        return false;
    out = ClientRequest{};
    out.code = data[0];
    switch (out.code) {
    case CMD_ACTIVE: return true;
    case CMD_REQUEST_LOGIN_SCREEN_SERVER:
        // Login is code, u16 user and u32 password, so 7 bytes; start/stop adds the start byte at
        // offset 7, so 8.
        if (length < 7)
            return false;
        out.userId = qv::GetLe16(data + 1);
        out.password = qv::GetLe32(data + 3);
        return true;
    case CMD_REQUEST_START_RECV_SCREEN_DATA:
        if (length < 8)
            return false;
        out.userId = qv::GetLe16(data + 1);
        out.password = qv::GetLe32(data + 3);
        out.start = data[7] != 0;
        return true;
    case CMD_STREAM_DATA:
        if (length < kStreamDataPrefix)
            return false;
        // Only kind and flags are read; the payload from offset 3 on is left to the caller.
        out.kind = data[1];
        out.flags = data[2];
        return true;
    default: return false;
    }
}

bool ParseStreamHeader(const BYTE* data, std::size_t length, StreamHeaderView& out)
{
    out = StreamHeaderView{};
    if (data == nullptr || length <= 3)
        return false;
    out.version = static_cast<BYTE>(data[0] >> 2);
    std::size_t at = 3;
    // A block's length byte counts its id and length bytes; each must fit what is left.
    auto block = [&](BYTE declared, BYTE& id, const BYTE*& format, std::size_t& formatLength) {
        // For example, declared 12 with data[at + 1] = 10 is id, length and 10 format bytes; at
        // moves from 3 to 15.
        if (declared < 2 || at + 2 > length)
            return false;
        const std::size_t n = data[at + 1];
        if (n + 2 != declared || at + 2 + n > length)
            return false;
        id = data[at];
        format = data + at + 2;
        formatLength = n;
        at += 2 + n;
        return true;
    };
    // A block is read only when its bit is set and its length byte is nonzero. The audio block
    // always comes before the video block.
    if ((data[0] & 1) != 0 && data[1] != 0) {
        if (!block(data[1], out.audioId, out.audioFormat, out.audioFormatLength))
            return false;
        out.hasAudio = true;
    }
    if ((data[0] & 2) != 0 && data[2] != 0) {
        if (!block(data[2], out.videoId, out.videoFormat, out.videoFormatLength))
            return false;
        out.hasVideo = true;
    }
    return true;
}

Bytes MakeStreamHeader(BYTE version, const FormatBlock* audio, const FormatBlock* video)
{
    if ((audio && audio->format.size() > 255) || (video && video->format.size() > 255))
        return {};
    Bytes out(3, 0);
    // For example, version 3 with both blocks gives 1 | 2 | 12 = 0x0F.
    out[0] = static_cast<BYTE>((audio ? 1 : 0) | (video ? 2 : 0) | (version & 0x3F) << 2);
    auto append = [&out](const FormatBlock& block, std::size_t lengthAt) {
        // Byte 1 or 2 gets the format size plus 2, counting the id and length bytes.
        out[lengthAt] = static_cast<BYTE>(block.format.size() + 2);
        out.push_back(block.id);
        out.push_back(static_cast<BYTE>(block.format.size()));
        out.insert(out.end(), block.format.begin(), block.format.end());
    };
    if (audio)
        append(*audio, 1);
    if (video)
        append(*video, 2);
    return out;
}

void WriteAudioHead(BYTE* p, const AudioHead& head)
{
    p[0] = STREAM_KIND_AUDIO;
    // The version goes into bits 2..7 and the low bits stay zero. Time is at offsets 3..6 and
    // duration at 7..10, 11 bytes in all.
    p[1] = static_cast<BYTE>(head.version << 2);
    p[2] = head.count;
    qv::PutLe32(p + 3, head.timeMs);
    qv::PutLe32(p + 7, head.durationMs);
}

bool ReadAudioHead(const BYTE* p, std::size_t length, AudioHead& out)
{
    if (p == nullptr || length < kAudioHead || p[0] != STREAM_KIND_AUDIO)
        return false;
    out.version = static_cast<BYTE>(p[1] >> 2);
    out.count = p[2];
    out.timeMs = qv::GetLe32(p + 3);
    out.durationMs = qv::GetLe32(p + 7);
    return true;
}

void WriteVideoHead(BYTE* p, const VideoHead& head)
{
    p[0] = head.key ? STREAM_KIND_VIDEO_KEY : STREAM_KIND_VIDEO;
    p[1] = static_cast<BYTE>(head.version << 2 | (head.key ? 1 : 0));
    p[2] = head.keyCount;
    p[3] = head.sinceKey;
    qv::PutLe32(p + 4, head.timeMs);
}

bool ReadVideoHead(const BYTE* p, std::size_t length, VideoHead& out)
{
    if (p == nullptr || length < kVideoHead || (p[0] != STREAM_KIND_VIDEO && p[0] != STREAM_KIND_VIDEO_KEY))
        return false;
    // Either of the two low bits marks a key frame; the writer sets only bit 0.
    out.key = (p[1] & 3) != 0;
    out.version = static_cast<BYTE>(p[1] >> 2);
    out.keyCount = p[2];
    out.sinceKey = p[3];
    out.timeMs = qv::GetLe32(p + 4);
    return true;
}

void CutFrame(BYTE* frame, std::size_t frameLength, BYTE sequence, std::size_t sendPackSize, const PieceSink& sink)
{
    // Frame and piece lengths are u16 fields, so frames above 0xFFFF bytes are dropped, as is a
    // piece size too small to cut.
    if (frame == nullptr || frameLength == 0 || frameLength > 0xFFFF || sendPackSize < kMinSendPackSize)
        return;
    const std::size_t limit = sendPackSize - kSendPackReserve;
    // This writes into the 6 bytes before frame, so the caller must leave at least kMinHeadroom
    // there.
    BYTE* head = frame - kFirstPieceHead;
    head[0] = sequence;
    head[1] = 0;
    // For example, with sendPackSize 1000 the limit is 950. A 900-byte frame then goes as one
    // 906-byte piece, marked first and last.
    if (frameLength + kFirstPieceHead <= limit) {
        qv::PutLe16(head + 2, static_cast<WORD>(frameLength + kFirstPieceHead));
        qv::PutLe16(head + 4, static_cast<WORD>(frameLength));
        sink(head, frameLength + kFirstPieceHead, true, true);
        return;
    }
    // The first piece is limit minus 6 bytes, head included. At 1000 that is 944 bytes carrying
    // 938 frame bytes.
    const std::size_t firstLength = sendPackSize - 56;
    qv::PutLe16(head + 2, static_cast<WORD>(firstLength));
    qv::PutLe16(head + 4, static_cast<WORD>(frameLength));
    sink(head, firstLength, true, false);
    std::size_t sent = firstLength - kFirstPieceHead;
    BYTE number = 1;
    while (sent < frameLength) {
        const std::size_t rest = frameLength - sent;
        const bool last = rest + kLaterPieceHead <= limit;
        // Later pieces carry sendPackSize - 58 bytes. At 1000, a 2000-byte frame goes as 938, then
        // 942 (piece 1), then the last 120 (piece 2, 124 bytes).
        const std::size_t carried = last ? rest : sendPackSize - 58;
        // This 4-byte head overwrites the end of data already given to sink, which is why sink
        // must copy before returning.
        BYTE* piece = frame + sent - kLaterPieceHead;
        piece[0] = sequence;
        piece[1] = number++;
        qv::PutLe16(piece + 2, static_cast<WORD>(carried + kLaterPieceHead));
        sink(piece, carried + kLaterPieceHead, false, last);
        sent += carried;
    }
}

}  // namespace qvstream
