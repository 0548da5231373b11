#pragma once
// A rectangle outline; the base of every box-shaped class (filled rectangle, round
// rectangles, ellipses, text box, pointer icon). A box keeps eight handles: 0 top-left,
// 1 top-middle, 2 top-right, 3 right-middle, 4 bottom-right, 5 bottom-middle,
// 6 bottom-left, 7 left-middle; points 0 and 4 define it.
// Its body is chosen by the type code: 22 bytes for outlines (3, 5, 7) with pen style and
// width, 21 bytes for filled boxes (4, 6, 8) with the fill style.

#include "whiteboard/DrawObj.h"

class CRectObj : public CDrawObj {
public:
    static constexpr DWORD kOutlineBodySize = 22;
    static constexpr DWORD kFilledBodySize = 21;

    explicit CRectObj(LONG id) : CDrawObj(id, WB_OBJ_RECT) {}
    const char* ClassName() const override { return "CRectObj"; }

    BOOL IntersectsRect(const WBRect& r) const override;
    void MoveHandle(int handle, WBPoint delta) override;
    int CreateRButtonUp(WBPoint) override { return kCreateDiscard; }
    int CreateRButtonDown(WBPoint) override { return kCreateDiscard; }
    int CreateLButtonUp(WBPoint p) override;
    int CreateMouseMove(WBPoint p) override;
    int CreateLButtonDown(WBPoint p) override;
    bool Unpack(const BYTE* body, DWORD length) override;
    DWORD Pack(BYTE* buffer, DWORD capacity) const override;
    int GetHandleCursor(int handle) const override;
    bool GetBounds(WBRect* out) const override;

protected:
    CRectObj(LONG id, DWORD type) : CDrawObj(id, type) {}
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
    bool IsFilledType() const;
    // The box mapped for drawing and normalised.
    WBRect DrawBox(const Scale& scale) const;
    // For filled boxes: a solid pen of width 1 in the colour, the brush of the fill style
    // aligned to the box. False when the fill style is not drawable.
    bool SetFillTools(IWBPainter& painter, const WBRect& box) const;
};
