/*
 * Shows the member-online notice as a frameless, always-on-top tool window that appears without
 * taking focus. SetText fills the label. StartHideTimer arms kHideTimer in a CTimerSet whose
 * callback stops that timer and hides the window. resizeEvent masks the window to a rounded rect,
 * and the mouse handlers let it be dragged.
 */
#include "client/panels/DlgUserOnlinePopup.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>

#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"

CDlgUserOnlinePopup::CDlgUserOnlinePopup(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_label = new CTransparentStatic(this);
    SetCtrlId(m_label, 1175);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, 1108);
    LocalizeDialog(this, kDialogId);
    m_label->SetCenteredText();
    m_label->setGeometry(0, 50, kWidth, 40);
    m_close->SetBitmaps(120, 122, 121, 0);
    m_close->setGeometry(175, 4, 20, 20);
    connect(m_close, &QAbstractButton::clicked, this, &QWidget::hide);
    // Any of its timers ends the notice.
    m_timers = new CTimerSet(
        [this](int id) {
            // The timer is killed before hiding, so it does not fire again.
            m_timers->Kill(id);
            hide();
        },
        this);
    hide();
}

void CDlgUserOnlinePopup::UpdateSkin()
{
    m_close->LoadBitmaps();
    // The button is placed again after its bitmaps reload.
    m_close->setGeometry(175, 4, 20, 20);
    update();
}

void CDlgUserOnlinePopup::resizeEvent(QResizeEvent*)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), 3.5, 3.5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CDlgUserOnlinePopup::SetText(const std::string& name)
{
    m_name = name;
    m_label->setText(QString::fromStdString(FormatLang("%s %s!", {name, LoadLangString("IDS_POPUSERINF")})));
}

std::string CDlgUserOnlinePopup::Text() const
{
    return m_label->text().toStdString();
}

void CDlgUserOnlinePopup::StartHideTimer(int milliseconds)
{
    // Negative delays are clamped to 0.
    m_timers->Set(kHideTimer, static_cast<std::uint32_t>(std::max(milliseconds, 0)));
}

void CDlgUserOnlinePopup::mousePressEvent(QMouseEvent* event)
{
    // Keeps the cursor's offset from the window corner: a press at global (510, 320) with the
    // window at (500, 300) gives (10, 20), which mouseMoveEvent subtracts.
    m_dragFrom = event->globalPosition().toPoint() - pos();
}

void CDlgUserOnlinePopup::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragFrom);
}
