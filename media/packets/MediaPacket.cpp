/*
 * Builds and parses the four media packet kinds, each starting with a type byte and a
 * little-endian media id. Builders write into a caller buffer sized by the header's constants.
 * Parsers check null, length and type before reading any field. They return pointers into the
 * packet rather than copies, so a parsed struct is valid only while the packet buffer lives.
 */
#include "media/packets/MediaPacket.h"

#include <cstring>

#include "media/packets/ByteOrder.h"

int BuildActivePacket(BYTE* out, WORD wMediaID)
{
    out[0] = MD_PACKET_ACTIVE;
    PutLe16(out + 1, wMediaID);
    return MD_ACTIVE_SIZE;
}

bool ParseActivePacket(const BYTE* packet, int length, WORD* wMediaID)
{
    if (!packet || length < MD_ACTIVE_SIZE || packet[0] != MD_PACKET_ACTIVE)
        return false;
    if (wMediaID)
        *wMediaID = GetLe16(packet + 1);
    return true;
}

void BuildAudioHeader(BYTE* out, WORD wMediaID, BYTE codecId, BYTE fecFrames, WORD wSequence)
{
    out[0] = MD_PACKET_AUDIO;
    PutLe16(out + 1, wMediaID);
    // The codec id keeps 5 bits and the FEC frame count 3; codec 9 with 3 FEC frames gives 9 | 3
    // << 5 = 0x69.
    out[3] = static_cast<BYTE>((codecId & 0x1F) | ((fecFrames & 0x07) << 5));
    PutLe16(out + 4, wSequence);
}

bool ParseAudioPacket(const BYTE* packet, int length, MdAudioPacket* out)
{
    if (!packet || length < MD_AUDIO_HEADER_SIZE || packet[0] != MD_PACKET_AUDIO || !out)
        return false;
    out->wMediaID = GetLe16(packet + 1);
    out->codecId = packet[3] & 0x1F;
    // Shifting a byte right by 5 leaves only its top 3 bits, so no mask is needed.
    out->fecFrames = packet[3] >> 5;
    out->wSequence = GetLe16(packet + 4);
    out->payload = packet + MD_AUDIO_HEADER_SIZE;
    // The length check above keeps this from going negative; it is 0 when the packet is exactly
    // the header.
    out->payloadLength = length - MD_AUDIO_HEADER_SIZE;
    return true;
}

int BuildAudioReport(BYTE* out, WORD wMediaID, WORD wReporterID, const BYTE* stats)
{
    out[0] = MD_PACKET_AUDIO_REPORT;
    PutLe16(out + 1, wMediaID);
    PutLe16(out + 3, wReporterID);
    PutLe16(out + 5, MD_AUDIO_STATS_SIZE);
    std::memcpy(out + 7, stats, MD_AUDIO_STATS_SIZE);
    return MD_AUDIO_REPORT_SIZE;
}

bool ParseAudioReport(const BYTE* packet, int length, WORD wOwnMediaID, MdAudioReport* out)
{
    // The statistics are read whole, so the packet must hold them whole.
    if (!packet || length < MD_AUDIO_REPORT_SIZE || packet[0] != MD_PACKET_AUDIO_REPORT || !out)
        return false;
    // A report on another member's audio is dropped before any output field is filled.
    if (GetLe16(packet + 1) != wOwnMediaID)
        return false;
    const WORD statsLength = GetLe16(packet + 5);
    // Larger announced lengths pass, but only MD_AUDIO_STATS_SIZE bytes are known to be in the
    // packet.
    if (statsLength < MD_AUDIO_STATS_SIZE)
        return false;
    out->wMediaID = wOwnMediaID;
    out->wReporterID = GetLe16(packet + 3);
    out->wStatsLength = statsLength;
    out->stats = packet + 7;
    return true;
}

void BuildVideoHeader(BYTE* out, WORD wMediaID, BYTE flags, BYTE bMainNum, BYTE bSubNum)
{
    out[0] = MD_PACKET_VIDEO;
    PutLe16(out + 1, wMediaID);
    out[3] = flags;
    // Only 6 bits of frame number fit, so 0x41 is written as 1.
    out[4] = bMainNum & 0x3F;
    out[5] = bSubNum;
}

bool ParseVideoPacket(const BYTE* packet, int length, MdVideoPacket* out)
{
    if (!packet || length < MD_VIDEO_HEADER_SIZE || packet[0] != MD_PACKET_VIDEO || !out)
        return false;
    out->wMediaID = GetLe16(packet + 1);
    out->flags = packet[3];
    out->bMainNum = packet[4] & 0x3F;
    out->bSubNum = packet[5];
    out->data = packet + MD_VIDEO_HEADER_SIZE;
    out->dataLength = length - MD_VIDEO_HEADER_SIZE;
    return true;
}
