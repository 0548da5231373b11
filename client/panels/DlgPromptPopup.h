#pragma once
// The prompt pop-up (dialog 273): shows a notice near the bottom left of the main
// window for three seconds.

#include <string>

#include "client/panels/PanelWindow.h"

class QLabel;
class QTimer;

class CDlgPromptPopup : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 273;
    explicit CDlgPromptPopup(QWidget* parent);
    void ShowText(const std::string& text);
    const std::string& Text() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label;
    QTimer* m_hide;
    std::string m_text;
};
