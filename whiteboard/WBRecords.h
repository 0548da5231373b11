#pragma once
// The whiteboard records that keep views, pages, zoom and objects in step between members:
// the frame's writers (each gated on the right to draw) and the reader ApplyRecords, which
// splits a received block into records and hands each to the record target.
//
//   1    view data    u8 1, u32 view, u16 n, n bytes of canvas operation        7 + n
//   2    open view    56-byte header, name, text 1, file-server list           56 + a + b + c
//   3    close view   u8 3, u32 view                                            5
//   4    select view  u8 4, u32 view                                            5
//   5    zoom         u8 5, u16 numerator, u16 denominator                      5
//   6    page         u8 6, u32 view, u16 page                                  7
//   0xD0 pointer      u8 0xD0, u32 view, 19-byte pointer operation              24
//
// UI thread only.

#include <cstddef>
#include <vector>

#include "whiteboard/IWBDataSender.h"
#include "whiteboard/IWBRecordTarget.h"

class CWBRecords {
public:
    enum Type : BYTE {
        kViewData = 1,
        kOpenView = 2,
        kCloseView = 3,
        kSelectView = 4,
        kZoom = 5,
        kPage = 6,
        kPointer = 0xD0,
    };
    static constexpr std::size_t kOpenViewHead = 56;
    static constexpr std::size_t kPointerRecord = 24;
    static constexpr std::size_t kMaxText = 255;
    // The largest zoom numerator the frame offers (400 %); larger received ones are clamped.
    static constexpr WORD kMaxZoomNumerator = 400;

    explicit CWBRecords(IWBRecordTarget& target, IWBDataSender* sender = nullptr);

    void SetSender(IWBDataSender* sender) { m_sender = sender; }
    void SetDrawRight(bool allowed) { m_drawRight = allowed; }
    bool DrawRight() const { return m_drawRight; }
    void SetPointerSync(bool on) { m_pointerSync = on; }
    // The current zoom of the drawing settings (0 numerator = fit).
    void SetZoom(WORD numerator, WORD denominator);
    WORD ZoomNumerator() const { return m_zoomNumerator; }
    WORD ZoomDenominator() const { return m_zoomDenominator; }

    // Writers: 1 when a record was sent; 0 without the right to draw, without a sender or
    // when the record does not fit.
    int SendViewData(DWORD viewId, const BYTE* op, WORD n);
    int SendOpenView(const WBOpenView& view);
    int SendCloseView(DWORD viewId);
    int SendSelectView(DWORD viewId);
    int SendZoom(WORD numerator, WORD denominator);
    int SendPage(DWORD viewId, WORD page);

    static std::vector<BYTE> BuildViewData(DWORD viewId, const BYTE* op, WORD n, BYTE type = kViewData);
    static std::vector<BYTE> BuildOpenView(const WBOpenView& view);

    // Applies the records of one block in order; returns the bytes consumed. A truncated
    // or unknown record stops the rest of the block.
    std::size_t ApplyRecords(const BYTE* data, std::size_t n);

private:
    int Send(const std::vector<BYTE>& record);
    std::size_t ApplyOpenView(const BYTE* data, std::size_t n);

    IWBRecordTarget& m_target;
    IWBDataSender* m_sender;
    bool m_drawRight = false;
    bool m_pointerSync = false;
    WORD m_zoomNumerator = 0;
    WORD m_zoomDenominator = 100;
};
