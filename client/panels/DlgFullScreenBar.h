#pragma once
// The full-screen bar (dialog 444), created hidden without a parent. Its buttons and
// its place at the top of the screen come with the full-screen layout; until then it
// stays hidden.

#include "client/panels/PanelWindow.h"

class CDlgFullScreenBar : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 444;
    explicit CDlgFullScreenBar(QWidget* parent = nullptr);
};
