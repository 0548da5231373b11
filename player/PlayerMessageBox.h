#pragma once
// The player's message box: the suite's skinned message box (title, text, OK / OK-Cancel
// / Yes-No, optional auto-close after some seconds) under the player's own class name.

#include "common/ui/DlgMessageBox.h"

class CPlayerMessageBox : public CDlgMessageBox {
    Q_OBJECT
public:
    static constexpr int kPlayerDialogId = 169;
    CPlayerMessageBox(const QString& title, const QString& text, int autoCloseSeconds, int buttons, QWidget* parent);
};
