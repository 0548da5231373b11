#pragma once
// A filled round rectangle, corner ellipse a fifth of the box on each axis.

#include "whiteboard/RectObj.h"

class CRoundrectfillObj : public CRectObj {
public:
    explicit CRoundrectfillObj(LONG id) : CRectObj(id, WB_OBJ_ROUNDRECTFILL) {}
    const char* ClassName() const override { return "CRoundrectfillObj"; }

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
