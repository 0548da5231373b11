#pragma once
// A line with a filled arrow head at its second point. A line of zero length draws no head.

#include "whiteboard/LineObj.h"

class CArrowObj : public CLineObj {
public:
    explicit CArrowObj(LONG id) : CLineObj(id, WB_OBJ_ARROW) {}
    const char* ClassName() const override { return "CArrowObj"; }

protected:
    void DrawShape(IWBPainter& painter, const Scale& scale) const override;
};
