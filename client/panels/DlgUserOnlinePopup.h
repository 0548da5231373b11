#pragma once
// The member-online pop-up (dialog 407): "<name> <joined text>!" in a 200 x 100 rounded
// window at the main window's bottom-right corner, hidden again by its timer (five seconds
// as the main window starts it) or its close button. Dragged by any point. It lives as
// long as the main window and is only shown and hidden. UI thread only.

#include <QPoint>
#include <string>

#include "client/panels/PanelWindow.h"

class CSkinButton;
class CTimerSet;
class CTransparentStatic;

class CDlgUserOnlinePopup : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 407;
    static constexpr int kHideTimer = 199;
    static constexpr int kWidth = 200, kHeight = 100;
    explicit CDlgUserOnlinePopup(QWidget* parent);

    // The text becomes "%s %s!" of the name and the joined text.
    void SetText(const std::string& name);
    void StartHideTimer(int milliseconds);
    void UpdateSkin() override;
    const std::string& UserName() const { return m_name; }
    std::string Text() const;
    CSkinButton* CloseButton() const { return m_close; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CTransparentStatic* m_label;
    CSkinButton* m_close;
    CTimerSet* m_timers;
    std::string m_name;
    QPoint m_dragFrom;
};
