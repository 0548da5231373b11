#pragma once
// A straight line between two points; the base of the arrow. Its body: colour, pen style,
// pen width and the two points as they are (the direction is kept).

#include "whiteboard/DrawObj.h"

class CLineObj : public CDrawObj {
public:
    static constexpr DWORD kBodySize = 22;
    explicit CLineObj(LONG id) : CDrawObj(id, WB_OBJ_LINE) {}
    const char* ClassName() const override { return "CLineObj"; }

    BOOL IntersectsRect(const WBRect& r) const override;
    BOOL HitTest(WBPoint p) const override;
    int CreateRButtonUp(WBPoint) override { return kCreateDiscard; }
    int CreateRButtonDown(WBPoint) override { return kCreateDiscard; }
    int CreateLButtonUp(WBPoint p) override;
    int CreateMouseMove(WBPoint p) override;
    int CreateLButtonDown(WBPoint p) override;
    bool Unpack(const BYTE* body, DWORD length) override;
    DWORD Pack(BYTE* buffer, DWORD capacity) const override;

protected:
    CLineObj(LONG id, DWORD type) : CDrawObj(id, type) {}
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
