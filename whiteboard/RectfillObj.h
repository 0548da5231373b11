#pragma once
// A filled rectangle: a solid one-pixel pen in the colour and the brush of the fill style.

#include "whiteboard/RectObj.h"

class CRectfillObj : public CRectObj {
public:
    explicit CRectfillObj(LONG id) : CRectObj(id, WB_OBJ_RECTFILL) {}
    const char* ClassName() const override { return "CRectfillObj"; }

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
