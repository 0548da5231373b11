#pragma once
// The media packets: one UDP datagram, one relayed session message, or one record of a
// conference recording. Every reader checks the length before it touches a field.

#include "platform/WinTypes.h"

enum MD_PACKET_TYPE : BYTE {
    MD_PACKET_ACTIVE = 1,
    MD_PACKET_VIDEO = 3,
    MD_PACKET_AUDIO = 4,
    MD_PACKET_AUDIO_REPORT = 5,
};

constexpr int MD_ACTIVE_SIZE = 3;
constexpr int MD_AUDIO_HEADER_SIZE = 6;
constexpr int MD_AUDIO_STATS_SIZE = 32;
constexpr int MD_AUDIO_REPORT_SIZE = 7 + MD_AUDIO_STATS_SIZE;  // 39
constexpr int MD_VIDEO_HEADER_SIZE = 6;
constexpr int MD_VIDEO_FRAGMENT_SIZE = 1394;
constexpr int MD_VIDEO_PACKET_SIZE = MD_VIDEO_HEADER_SIZE + MD_VIDEO_FRAGMENT_SIZE;  // 1400

// Byte 3 of a video packet. bFEC selects the layout; the other bits mean start and end
// of frame in the plain form and the key-frame flag in the FEC form.
constexpr BYTE MD_VIDEO_FLAG_FEC = 0x01;
constexpr BYTE MD_VIDEO_FLAG_START = 0x02;
constexpr BYTE MD_VIDEO_FLAG_KEY = 0x02;
constexpr BYTE MD_VIDEO_FLAG_END = 0x04;

struct MdAudioPacket {
    WORD wMediaID = 0;
    BYTE codecId = 0;    // low 5 bits of byte 3
    BYTE fecFrames = 0;  // high 3 bits of byte 3
    WORD wSequence = 0;
    const BYTE* payload = nullptr;
    int payloadLength = 0;
};

struct MdAudioReport {
    WORD wMediaID = 0;     // whose audio is reported on
    WORD wReporterID = 0;  // who reports
    WORD wStatsLength = 0;
    const BYTE* stats = nullptr;  // MD_AUDIO_STATS_SIZE bytes
};

struct MdVideoPacket {
    WORD wMediaID = 0;
    BYTE flags = 0;
    BYTE bMainNum = 0;  // frame number modulo 64
    BYTE bSubNum = 0;   // fragment number within the frame
    const BYTE* data = nullptr;
    int dataLength = 0;

    bool IsFec() const { return (flags & MD_VIDEO_FLAG_FEC) != 0; }
    bool IsStart() const { return (flags & MD_VIDEO_FLAG_START) != 0; }
    bool IsEnd() const { return (flags & MD_VIDEO_FLAG_END) != 0; }
};

// The packet type, or 0 for an empty packet.
inline BYTE MdPacketType(const BYTE* packet, int length)
{
    return packet && length > 0 ? packet[0] : 0;
}

// Writes the 3-byte keep-alive; returns its length.
int BuildActivePacket(BYTE* out, WORD wMediaID);
bool ParseActivePacket(const BYTE* packet, int length, WORD* wMediaID);

// Writes the 6-byte audio header into out (in front of the codec payload).
void BuildAudioHeader(BYTE* out, WORD wMediaID, BYTE codecId, BYTE fecFrames, WORD wSequence);
// False for anything shorter than the header or of another type; the payload may be empty.
bool ParseAudioPacket(const BYTE* packet, int length, MdAudioPacket* out);

// Writes the 39-byte report; stats holds MD_AUDIO_STATS_SIZE bytes.
int BuildAudioReport(BYTE* out, WORD wMediaID, WORD wReporterID, const BYTE* stats);
// A report is read only when it holds all 39 bytes, names wOwnMediaID as the member
// reported on and announces at least 32 bytes of statistics.
bool ParseAudioReport(const BYTE* packet, int length, WORD wOwnMediaID, MdAudioReport* out);

// Writes the 6-byte plain video header.
void BuildVideoHeader(BYTE* out, WORD wMediaID, BYTE flags, BYTE bMainNum, BYTE bSubNum);
// Reads the 6-byte header of either form (the fields after byte 3 mean something else in
// the FEC form, see FecPacket.h); false when shorter or not a video packet.
bool ParseVideoPacket(const BYTE* packet, int length, MdVideoPacket* out);
