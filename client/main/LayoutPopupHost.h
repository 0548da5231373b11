#pragma once
// The main dialog as the layout chooser's host: the state the chooser marks and enables,
// read each time it shows, and the device dialog that gives way to it. UI thread only;
// the dialog owns both and outlives the chooser.

#include "client/panels/DlgLayoutPopup.h"

class QDlgMain;

class CLayoutPopupHost final : public ILayoutPopupHost {
public:
    explicit CLayoutPopupHost(QDlgMain& main) : m_main(main) {}

    LayoutPopupState PopupState() override;
    void HideDeviceDialog() override;

private:
    QDlgMain& m_main;
};
