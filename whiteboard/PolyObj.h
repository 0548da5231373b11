#pragma once
// A closed polygon built one vertex per click (a floating last vertex follows the mouse, the
// right button ends it); the base of the open polyline and the free-hand stroke. A polygon
// of two vertices is a line: it is drawn, hit and selected by its segment; from three
// vertices on it is hit and selected by its region.

#include "whiteboard/DrawObj.h"

class CPolyObj : public CDrawObj {
public:
    static constexpr DWORD kBodyHead = 10;

    explicit CPolyObj(LONG id) : CDrawObj(id, WB_OBJ_POLY) {}
    const char* ClassName() const override { return "CPolyObj"; }

    BOOL IntersectsRect(const WBRect& r) const override;
    BOOL HitTest(WBPoint p) const override;
    int CreateRButtonUp(WBPoint) override { return kCreateDiscard; }
    int CreateRButtonDown(WBPoint p) override;
    int CreateLButtonUp(WBPoint) override { return kCreateGoOn; }
    int CreateMouseMove(WBPoint p) override;
    int CreateLButtonDown(WBPoint p) override;
    bool Unpack(const BYTE* body, DWORD length) override;
    DWORD Pack(BYTE* buffer, DWORD capacity) const override;

protected:
    CPolyObj(LONG id, DWORD type) : CDrawObj(id, type) {}
    virtual bool IsClosed() const { return true; }
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
    // Grows the vertex array ten points at a time, as the drawing tools expect.
    void Append(WBPoint p);
};
