#pragma once
// A text box: the box of the in-place editor with its text, font and colour. Its body
// carries the font as a LOGFONTA and the text in GBK; a received or loaded text is taken
// only when the whole body is below 260 bytes (at most 177 text bytes).

#include "whiteboard/RectObj.h"

class CTextObj : public CRectObj {
public:
    static constexpr DWORD kBodyHead = 82;
    static constexpr DWORD kMaxBody = 259;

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

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
