#pragma once
// A filled ellipse in the brush of the fill style.

#include "whiteboard/RectObj.h"

class CEllipsefillObj : public CRectObj {
public:
    explicit CEllipsefillObj(LONG id) : CRectObj(id, WB_OBJ_ELLIPSEFILL) {}
    const char* ClassName() const override { return "CEllipsefillObj"; }

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
