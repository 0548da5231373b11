#pragma once
// The sending side of FEC video: packs encoded frames into 512-byte blocks (at most three
// pieces a block), codes the blocks in groups of k with m parity symbols, and sends each
// block as one FEC video packet, with one parity symbol of the previous group in front
// of it while there is one.

#include <memory>

#include "media/fec/FecKitEncoder.h"
#include "media/fec/FecPacket.h"
#include "media/packets/MediaSender.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CFecEncoder {
public:
    // Blocks close at this fill so that no piece is left with a few bytes only.
    static constexpr int kCloseFill = 492;

    explicit CFecEncoder(qv::IClock* clock = nullptr);

    // Starts coding with k data and m parity symbols per group (each 1..32). A block
    // already begun goes out under the old code first, and group numbers carry on, so
    // a change costs no frame. False (and nothing is sent) for values out of range.
    BOOL SetParams(int k, int m, int symbolSize = FEC_BLOCK_SIZE);
    // Stops coding; the open block is dropped.
    void Close();
    void SetMediaID(WORD wMediaID);
    // The group number the next code starts from (0 by default).
    void SetFirstGroup(WORD group);
    void SetSender(IMediaSender* sender);

    // Adds one encoded frame. A key frame starts a new block. Nothing is sent before
    // SetParams.
    void AddFrame(const BYTE* frame, int length, BOOL keyFrame);
    // Sends the open block now, as it stands, instead of leaving it for the next frame to
    // fill; nothing when no block is open.
    void Flush();

    int K();
    int M();

private:
    int AddPiece(const FecPieceHeader& header, const BYTE* data, int dataLength);
    void CloseBlock();
    void SaveGroupNumber();

    qv::IClock* m_clock;
    qv::CCriticalSection m_lock;
    IMediaSender* m_sender = nullptr;
    std::unique_ptr<CFecKitEncoder> m_kit;
    int m_k = 0;
    int m_m = 0;
    WORD m_nextGroup = 0;
    WORD m_wMediaID = 0;
    BYTE m_block[FEC_BLOCK_SIZE] = {};
    int m_fill = 0;  // 0: no block open
    BYTE m_frameCounter = 0;
    bool m_keyFrame = false;
    BYTE m_packet[FEC_PACKET_MAX_SIZE] = {};
    BYTE m_dataSymbol[FEC_SYMBOL_SIZE] = {};
};
