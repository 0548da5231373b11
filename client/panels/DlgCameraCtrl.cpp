/*
 * Builds the pad's buttons from kPadButtons, 13 pixels apart from x = 1, so the seventh ends at x
 * = 92. Direction buttons are watched through the event filter. A left press goes to Press, which
 * sends the command and starts the repeat timer. Any release goes to Release, which kills the
 * timer and sends PTZ_STOP once. Every command goes with the current media id to the owning
 * window's OnPadCommand, and Send drops it while there is no window.
 */
#include "client/panels/DlgCameraCtrl.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include "client/panels/ConfEvent.h"
#include "client/panels/Qdlgbase.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiDraw.h"

namespace {

constexpr COLORREF kBackground = 0xEDEDED;
constexpr int kButtonSize = 13, kButtonTop = 2, kButtonStep = 13, kFirstX = 1;

struct PadButton {
    int id;
    int normal, active;  // skin bitmaps
    int command;         // -1: the close button
};

// Left to right, as the pad shows them.
constexpr PadButton kPadButtons[] = {
    {CDlgCameraCtrl::kLeftId, 456, 457, PTZ_LEFT},      {CDlgCameraCtrl::kRightId, 460, 461, PTZ_RIGHT},
    {CDlgCameraCtrl::kUpId, 462, 463, PTZ_UP},          {CDlgCameraCtrl::kDownId, 452, 453, PTZ_DOWN},
    {CDlgCameraCtrl::kZoomInId, 454, 455, PTZ_ZOOM_IN}, {CDlgCameraCtrl::kZoomOutId, 458, 459, PTZ_ZOOM_OUT},
    {CDlgCameraCtrl::kCloseId, 450, 451, -1},
};

}  // namespace

CDlgCameraCtrl::CDlgCameraCtrl(Qdlgbase* parent)
    : QWidget(parent), m_window(parent), m_timers(new CTimerSet([this](int) { Send(static_cast<BYTE>(m_held)); }, this))
{
    setProperty("qvDialogId", kDialogId);
    int x = kFirstX;
    for (const PadButton& spec : kPadButtons) {
        auto* button = new CSkinButton(false, this);
        SetCtrlId(button, spec.id);
        button->SetBitmaps(spec.normal, spec.active, spec.active, 0);
        button->setGeometry(x, kButtonTop, kButtonSize, kButtonSize);
        button->setFocusPolicy(Qt::NoFocus);
        x += kButtonStep;
        if (spec.command < 0) {
            // Queued: the window deletes this pad, which must not happen inside its own click.
            connect(button, &QAbstractButton::clicked, this, [this] {
                if (m_window)
                    QMetaObject::invokeMethod(m_window, &Qdlgbase::CloseCameraPad, Qt::QueuedConnection);
            });
        } else {
            // The command rides on the button as a property, which the shared event filter reads
            // back on a press.
            button->setProperty("qvPadCommand", spec.command);
            button->installEventFilter(this);
        }
    }
}

CDlgCameraCtrl::~CDlgCameraCtrl()
{
    // A pad destroyed with a button held still stops its camera.
    Release();
}

void CDlgCameraCtrl::SetMediaID(WORD mediaId, Qdlgbase* window)
{
    // Release runs while the old id and window are still set, so PTZ_STOP reaches the camera that
    // was moving, not the new one.
    if (mediaId != m_mediaId || window != m_window)
        Release();
    m_mediaId = mediaId;
    m_window = window;
}

CSkinButton* CDlgCameraCtrl::Button(int id) const
{
    for (auto* button : findChildren<CSkinButton*>(Qt::FindDirectChildrenOnly))
        if (GetCtrlId(button) == id)
            return button;
    return nullptr;
}

bool CDlgCameraCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // The pressed button holds the mouse, so its release arrives here wherever it happens.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Press(static_cast<BYTE>(watched->property("qvPadCommand").toInt()));
    else if (event->type() == QEvent::MouseButtonRelease)
        Release();
    // The event still goes on to the button, so it draws pressed and released as usual.
    return QWidget::eventFilter(watched, event);
}

void CDlgCameraCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // A release over the pad's background also ends a held command.
    Release();
    QWidget::mouseReleaseEvent(event);
}

void CDlgCameraCtrl::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ToQColor(kBackground));
}

void CDlgCameraCtrl::Press(BYTE command)
{
    m_held = command;
    m_timers->Set(kRepeatTimer, kRepeatMs);
    // The command is sent at once; the timer only supplies the repeats after it.
    Send(command);
}

void CDlgCameraCtrl::Release()
{
    // With nothing held no stop is sent, so the filter's release, the pad's own release and the
    // destructor together send PTZ_STOP at most once per press.
    if (m_held < 0)
        return;
    m_timers->Kill(kRepeatTimer);
    m_held = -1;
    Send(PTZ_STOP);
}

void CDlgCameraCtrl::Send(BYTE command)
{
    if (m_window)
        m_window->OnPadCommand(m_mediaId, command);
}
