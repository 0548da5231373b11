#pragma once
// The main dialog as the full-screen bar's host: its minimise and close, the manage right
// and leaving the full-screen layout. UI thread only; the dialog owns both and outlives
// the bar.

#include "client/panels/DlgFullScreenBar.h"

class QDlgMain;

class CFullScreenBarHost final : public IFullScreenBarHost {
public:
    explicit CFullScreenBarHost(QDlgMain& main) : m_main(main) {}

    bool IsMainMinimised() const override;
    bool HasManageRight() const override;
    void LeaveFullScreenLayout() override;
    void MinimiseMain() override;
    void CloseMain() override;

private:
    QDlgMain& m_main;
};
