#pragma once
// An open polyline built one vertex per click, like the polygon but never closed.

#include "whiteboard/PolyObj.h"

class CPenObj : public CPolyObj {
public:
    explicit CPenObj(LONG id) : CPolyObj(id, WB_OBJ_PEN) {}
    const char* ClassName() const override { return "CPenObj"; }

protected:
    CPenObj(LONG id, DWORD type) : CPolyObj(id, type) {}
    bool IsClosed() const override { return false; }
};
