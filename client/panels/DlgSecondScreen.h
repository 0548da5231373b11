#pragma once
// The output window for a second monitor (dialog 390), created hidden without a parent.
// Placing video windows, the whiteboard and the shares on another monitor comes with
// the full-screen work; until then it stays hidden.

#include "client/panels/PanelWindow.h"

class CDlgSecondScreen : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 390;
    explicit CDlgSecondScreen(QWidget* parent = nullptr);
};
