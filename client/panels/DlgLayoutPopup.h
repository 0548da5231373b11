#pragma once
// The layout/options chooser (dialog 170), created hidden without a parent by the main
// window's first 1023 timer. The twelve layout and four main-display buttons come with
// the layout work; until then it only shows and hides.

#include "client/panels/PanelWindow.h"

class CDlgLayoutPopup : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 170;
    explicit CDlgLayoutPopup(QWidget* parent = nullptr);
};
