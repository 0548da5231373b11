#pragma once
// The pointer icon: a 32 x 32 box around its placing position (which lies on the box's
// right edge, 15 pixels below its top). It cannot be resized; its body is the icon id and
// the position.

#include "whiteboard/RectObj.h"

class CIconObj : public CRectObj {
public:
    static constexpr DWORD kBodySize = 12;
    static constexpr LONG kPointerIconId = 102;

    explicit CIconObj(LONG id) : CRectObj(id, WB_OBJ_ICON) {}
    const char* ClassName() const override { return "CIconObj"; }

    // Stores the icon and its position and sets the box around it.
    void Place(LONG iconId, WBPoint at);
    LONG GetIconId() const { return m_iconId; }
    WBPoint GetPosition() const { return m_position; }

    int HitTestHandle(WBPoint) const override { return -1; }
    void MoveHandle(int, WBPoint) override {}
    void Offset(WBPoint delta) override;
    int CreateRButtonUp(WBPoint) override { return kCreateDiscard; }
    int CreateRButtonDown(WBPoint) override { return kCreateDiscard; }
    int CreateLButtonUp(WBPoint) override { return kCreateDone; }
    int CreateMouseMove(WBPoint) override { return kCreateDone; }
    int CreateLButtonDown(WBPoint) override { return kCreateDone; }
    bool Unpack(const BYTE* body, DWORD length) override;
    DWORD Pack(BYTE* buffer, DWORD capacity) const override;
    int GetHandleCursor(int) const override { return 0; }
    void CopyFrom(const CDrawObj& other) override;

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;

private:
    LONG m_iconId = 0;
    WBPoint m_position;
};
