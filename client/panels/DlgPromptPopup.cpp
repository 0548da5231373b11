/*
 * Runs a frameless pop-up that slides out to kFullWidth, holds a notice, then slides back, all
 * driven by three timers. OnTimer moves m_phase through growing, holding, shrinking and closed and
 * widens or narrows the window in 60-pixel steps. SetText can cut the hold short and sets
 * m_pending so the pop-up slides out again. Once it has fully slid back with nothing pending, it
 * hands itself to its holder's Close.
 */
#include "client/panels/DlgPromptPopup.h"

#include <QPainter>
#include <algorithm>

#include "client/panels/PromptPopupHolder.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"

CDlgPromptPopup::CDlgPromptPopup(const std::string& text, CPromptPopupHolder* holder, QWidget* owner)
    : CPanelWindow(kDialogId, owner), m_text(text), m_holder(holder)
{
    // These flags keep the pop-up from taking focus away from the main window when it shows.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_label = new CTransparentStatic(this);
    SetCtrlId(m_label, 1047);
    LocalizeDialog(this, kDialogId);
    m_label->SetCenteredText();
    m_label->SetTextColor(0);
    m_label->setText(QString::fromStdString(text));
    m_background = LoadSkinBitmap(132);
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
}

CDlgPromptPopup::~CDlgPromptPopup() = default;

void CDlgPromptPopup::Start(int left, int top)
{
    m_width = 0;
    // The window starts 1 pixel wide while the slide width is 0.
    setGeometry(left, top, 1, kHeight);
    m_timers->Set(kGrowTimer, kStepMs);
    show();
}

void CDlgPromptPopup::Destroy()
{
    // The timers are stopped before deleteLater, so no tick reaches a popup that is being deleted.
    for (int id : {kGrowTimer, kShrinkTimer, kHoldTimer})
        m_timers->Kill(id);
    hide();
    deleteLater();
}

void CDlgPromptPopup::SetSlideWidth(int width)
{
    m_width = width;
    // The window never goes below 1 pixel wide, while m_width itself can reach 0.
    resize(std::max(width, 1), kHeight);
}

void CDlgPromptPopup::SetText(const std::string& text)
{
    m_text = text;
    m_label->setText(QString::fromStdString(text));
    // While holding, the hold is cut short and the pop-up slides back at once. It slides out again
    // because m_pending is set. While growing, only the text changes.
    if (m_phase == kHolding) {
        m_pending = true;
        m_timers->Kill(kHoldTimer);
        m_timers->Set(kShrinkTimer, kStepMs);
    } else if (m_phase == kShrinking) {
        m_pending = true;
    }
}

void CDlgPromptPopup::OnTimer(int id)
{
    const int w = m_width;
    switch (id) {
    case kGrowTimer:
        // The last grow step is clamped to 205, and the next tick, seeing 205 > 204, starts the
        // hold.
        if (w > kFullWidth - 1) {
            m_phase = kHolding;
            m_timers->Kill(kGrowTimer);
            m_timers->Set(kHoldTimer, kHoldMs);
        } else {
            m_phase = kGrowing;
            SetSlideWidth(std::min(w + kStep, kFullWidth));
        }
        break;
    case kHoldTimer:
        m_timers->Kill(kHoldTimer);
        m_timers->Set(kShrinkTimer, kStepMs);
        break;
    case kShrinkTimer:
        // At width 0, a pending text restarts the grow and the pop-up stays alive. Otherwise it
        // returns straight after the holder's Close, without touching the popup again.
        if (w <= 0) {
            m_phase = kClosed;
            m_timers->Kill(kShrinkTimer);
            if (!m_pending) {
                if (m_holder)
                    m_holder->Close(this);
                return;
            }
            m_pending = false;
            m_timers->Set(kGrowTimer, kStepMs);
        } else {
            m_phase = kShrinking;
            SetSlideWidth(std::max(w - kStep, 0));
        }
        break;
    default: break;
    }
}

void CDlgPromptPopup::resizeEvent(QResizeEvent*)
{
    // The text keeps its full-width place; the narrower window only uncovers part of it.
    m_label->setGeometry(4, 4, kFullWidth - 8, kHeight - 8);
}

void CDlgPromptPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isNull()) {
        // This flat colour is drawn when the skin bitmap is missing.
        painter.fillRect(rect(), QColor(255, 251, 240));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_background);
}
