#pragma once
// An ellipse outline, drawn as one full arc so it is never filled.

#include "whiteboard/RectObj.h"

class CEllipseObj : public CRectObj {
public:
    explicit CEllipseObj(LONG id) : CRectObj(id, WB_OBJ_ELLIPSE) {}
    const char* ClassName() const override { return "CEllipseObj"; }

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
