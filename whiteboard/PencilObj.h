#pragma once
// A free-hand stroke: mouse points more than 5 pixels (|dx| + |dy|) from the last one are
// kept; past 450 points the stroke ends by itself after one warning.

#include <functional>

#include "whiteboard/PenObj.h"

class CPencilObj : public CPenObj {
public:
    static constexpr std::size_t kMaxPoints = 450;
    static constexpr int kMinStep = 5;
    // Tells the user the stroke was too long (text, caption); set by the UI layer.
    using NoticeFn = std::function<void(const char* text, const char* caption)>;
    static void SetTooLongNotice(NoticeFn notice);

    explicit CPencilObj(LONG id) : CPenObj(id, WB_OBJ_PENCIL) {}
    const char* ClassName() const override { return "CPencilObj"; }

    int CreateRButtonUp(WBPoint) override { return kCreateDiscard; }
    int CreateRButtonDown(WBPoint) override { return kCreateDiscard; }
    int CreateLButtonUp(WBPoint p) override;
    int CreateMouseMove(WBPoint p) override;
    int CreateLButtonDown(WBPoint p) override;

private:
    bool m_busy = false;
};
