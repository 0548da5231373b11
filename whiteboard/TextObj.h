#pragma once
// A text box: the box of the in-place editor with its text, font and colour. Its body
// carries the font as a LOGFONTA and the text in GBK; a received or loaded text is taken
// only when the whole body is below 260 bytes (at most 177 text bytes).
// The text is drawn at the font's height, or smaller where the box does not hold it
// whole: every member derives the same height from the record (box, font and text), at a
// zoom that height magnified to whole pixels, and draws nothing outside the box.

#include <functional>
#include <string>
#include <string_view>

#include "whiteboard/RectObj.h"

class CTextObj : public CRectObj {
public:
    static constexpr DWORD kBodyHead = 82;
    static constexpr DWORD kMaxBody = 259;
    // Page pixels between the box and its text on every side.
    static constexpr LONG kTextMargin = 2;
    // No text is drawn taller, however far its box is stretched.
    static constexpr int kMaxTextHeight = 1024;

    explicit CTextObj(LONG id) : CRectObj(id, WB_OBJ_TEXT) {}
    const char* ClassName() const override { return "CTextObj"; }

    void MoveHandle(int handle, WBPoint delta) override;
    int CreateRButtonUp(WBPoint) override { return kCreateGoOn; }
    int CreateRButtonDown(WBPoint) override { return kCreateDone; }
    int CreateLButtonUp(WBPoint) override { return kCreateGoOn; }
    int CreateMouseMove(WBPoint) override { return kCreateGoOn; }
    int CreateLButtonDown(WBPoint) override { return kCreateDone; }
    bool Unpack(const BYTE* body, DWORD length) override;
    DWORD Pack(BYTE* buffer, DWORD capacity) const override;

    // What a box of that size leaves its text.
    static WBSize TextRoom(WBSize box);
    // How a fit measures a text at a pixel height: its extent, and optionally a size the
    // extent is never smaller than that costs less (a height it rules out is never measured
    // whole).
    struct Measure {
        std::function<WBSize(int)> extentAt;
        std::function<WBSize(int)> leastAt;
    };
    // The largest pixel height from 1 to cap at which the extent fits room; 1 when none
    // does. Extents are taken to grow with the height; a text that does not fit at cap is
    // most often settled with two more measures.
    static int FitHeight(WBSize room, int cap, const Measure& measure);
    // The pixel height a text of that page height and extent (at that height) is drawn at
    // when the page is magnified by numerator / denominator: the height magnified, or less
    // where the text would not fit its extent magnified (fonts come in whole pixels).
    static int ZoomedHeight(int height, WBSize extent, int numerator, int denominator, const Measure& measure);
    // The page pixel height the GBK text is drawn at in this box, measured by painter.
    int DrawHeight(IWBPainter& painter, std::string_view gbk) const;

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;

private:
    // What the last paint found for the text, so a repaint neither converts nor measures:
    // the GBK text of `utf8`, and the heights fitted for `font` and `box`, at 100 % and at
    // the zoom numerator / denominator (0 / 0 when not yet found). Every painter is taken
    // to measure alike (the canvases all lay text out with the same fonts).
    struct Fitted {
        std::string utf8;
        std::string gbk;
        LOGFONTA font{};
        WBRect box{};
        int height = 0;
        int numerator = 0;
        int denominator = 0;
        int zoomed = 0;
    };
    const Fitted& FittedFor(IWBPainter& painter, const Scale& scale) const;

    mutable Fitted m_fitted;
};
