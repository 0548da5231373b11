#pragma once
// The member-online pop-up (dialog 407): the name of the member who came online, for
// five seconds at the main window's bottom-right corner.

#include <string>

#include "client/panels/PanelWindow.h"

class QLabel;
class QTimer;

class CDlgUserOnlinePopup : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 407;
    static constexpr int kHideTimer = 199;
    explicit CDlgUserOnlinePopup(QWidget* parent);
    void SetUserName(const std::string& name);
    void StartHideTimer(int milliseconds);
    const std::string& UserName() const { return m_name; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label;
    QTimer* m_hide;
    std::string m_name;
};
