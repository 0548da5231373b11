#pragma once
// The receiving side of FEC video: hands the symbols of each FEC packet to the kit,
// walks the blocks that come out and puts the frames together again.

#include <deque>
#include <memory>
#include <vector>

#include "media/fec/FecKitDecoder.h"
#include "media/fec/FecPacket.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CFecDecoder {
public:
    // Largest frame put together; the capture side never makes a larger one.
    static constexpr int kMaxFrameSize = 786432;
    static constexpr int kInitialFrameBuffer = 48000;
    static constexpr int kKitCapacity = 128;

    CFecDecoder();
    ~CFecDecoder();
    CFecDecoder(const CFecDecoder&) = delete;
    CFecDecoder& operator=(const CFecDecoder&) = delete;

    // Creates a new kit decoder; blocks the old one still held are kept for GetFrame.
    void InitFecDec();
    // Flushes the kit decoder and drops it with everything it held.
    void CloseFecDec();
    // One FEC video packet from the network; malformed packets are logged and dropped.
    void OnRecvFecData(const BYTE* packet, int length);
    // The next complete frame, valid until the next call; false when there is none yet.
    bool GetFrame(const BYTE** frame, int* length, DWORD* timestamp);
    // Gives out what the kit still holds back (lost blocks stay lost).
    void Flush();
    // Waits up to ms milliseconds for a packet that completed a frame, or a flush, since
    // the last wait (or for WakeWaiter); true when one came. Lets the taker of frames
    // sleep until there is a frame to take.
    bool WaitForData(DWORD ms);
    // Ends the current (or the next) WaitForData at once.
    void WakeWaiter();

private:
    bool NextBlock();
    // One piece into the frame being assembled; true when it completed a frame.
    bool ProcessPiece(const BYTE* piece, int length);
    void DropFrame();
    void TakeKitOutput();
    // Looks at the blocks the kit gave out since the last look; wakes the waiter when
    // one of them ends a frame.
    void NoteReadyBlocks();

    qv::CCriticalSection m_lock;
    qv::CEvent m_dataArrived{false, false};
    std::unique_ptr<CFecKitDecoder> m_kit;
    int m_lastM = -1;
    std::deque<std::vector<BYTE>> m_handedOver;  // blocks of a replaced kit decoder
    int m_readyLookedAt = 0;                     // ready blocks of the kit already looked at by NoteReadyBlocks

    BYTE m_block[FEC_BLOCK_SIZE] = {};
    FecBlockLayout m_layout;
    int m_nextPiece = FEC_MAX_PIECES;  // the next piece of m_block to walk

    std::vector<BYTE> m_frame;
    int m_frameLength = 0;
    BYTE m_frameNumber = 0;
    int m_expectedPiece = 0;  // pieces taken into the frame being assembled
    bool m_assembling = false;
    bool m_haveFrameNumber = false;
    DWORD m_timestamp = 0;
};
