#pragma once
// A round-rectangle outline: four edges and four quarter arcs, corners a tenth of the box.

#include "whiteboard/RectObj.h"

class CRoundrectObj : public CRectObj {
public:
    explicit CRoundrectObj(LONG id) : CRectObj(id, WB_OBJ_ROUNDRECT) {}
    const char* ClassName() const override { return "CRoundrectObj"; }

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
