/*
 * Hosts a CFileRecJob in a small child strip of the view. The job is attached in the constructor
 * and then drives the widget through the ITransferWindow calls, while the CTimerSet routes each
 * timer id back to the job's OnTimer. PostShow and PostTimer queue onto the widget's thread; the
 * rest run there directly. Destroy sets m_destroyed, kills the timers and schedules deletion,
 * after which queued calls and timer ticks do nothing.
 */
#include "whiteboard/ui/DlgFileRec.h"

#include <QLabel>
#include <QProgressBar>

#include "common/ui/LocalizeDialog.h"
#include "common/ui/TimerSet.h"
#include "common/ui/UiFont.h"

CDlgFileRec::CDlgFileRec(std::unique_ptr<CFileRecJob> job, QWidget* view) : QWidget(view), m_job(std::move(job))
{
    m_currentText = new QLabel(QStringLiteral("Current:"), this);
    SetCtrlId(m_currentText, kLabelCurrent);
    m_current = new QProgressBar(this);
    SetCtrlId(m_current, kBarCurrent);
    m_totalText = new QLabel(QStringLiteral("Total:1"), this);
    SetCtrlId(m_totalText, kLabelTotal);
    m_total = new QProgressBar(this);
    SetCtrlId(m_total, kBarTotal);
    for (QProgressBar* bar : {m_current, m_total}) {
        bar->setRange(0, 100);
        bar->setTextVisible(false);
    }
    for (QLabel* label : {m_currentText, m_totalText})
        label->setFont(g_fontUI);
    m_currentText->setGeometry(4, 2, 76, 16);
    m_current->setGeometry(82, 4, 110, 12);
    m_totalText->setGeometry(4, 20, 76, 16);
    m_total->setGeometry(82, 22, 110, 12);
    m_totalText->hide();
    m_total->hide();
    setFixedSize(196, 20);
    setAutoFillBackground(true);
    m_timers = new CTimerSet(
        [this](int id) {
            // Ticks that arrive after Destroy are dropped, so the job is not driven while the
            // strip is going away.
            if (!m_destroyed)
                m_job->OnTimer(id);
        },
        this);
    hide();
    m_job->Attach(this);
}

CDlgFileRec::~CDlgFileRec() = default;

void CDlgFileRec::PostShow()
{
    QMetaObject::invokeMethod(
        this, [this] { Show(true); }, Qt::QueuedConnection);
}

void CDlgFileRec::PostTimer(int id, int ms)
{
    QMetaObject::invokeMethod(
        this,
        [this, id, ms] {
            if (!m_destroyed)
                SetTimer(id, ms);
        },
        Qt::QueuedConnection);
}

void CDlgFileRec::SetTimer(int id, int ms)
{
    m_timers->Set(id, static_cast<std::uint32_t>(ms));
}

void CDlgFileRec::KillTimer(int id)
{
    m_timers->Kill(id);
}

void CDlgFileRec::Show(bool show)
{
    if (m_destroyed)
        return;
    // Moving to the corner and lowering happen only when the strip becomes visible, so a strip
    // already shown keeps its place and stacking.
    if (show && !isVisible()) {
        move(0, 0);
        lower();
    }
    setVisible(show);
}

// Any id other than the current bar's goes to the total bar.
void CDlgFileRec::SetBar(int control, int percent)
{
    (control == kBarCurrent ? m_current : m_total)->setValue(percent);
}

// Only the first number is shown and b is ignored; any id other than the total label's sets the
// current label.
void CDlgFileRec::SetLabel(int control, int a, int)
{
    if (control == kLabelTotal) {
        m_totalText->setText(QStringLiteral("Total:%1").arg(a));
    } else {
        m_currentText->setText(QStringLiteral("Current:%1").arg(a));
    }
}

void CDlgFileRec::Destroy()
{
    m_destroyed = true;
    for (int id : {kTimerStart, kTimerPoll, kTimerOwnerGone})
        m_timers->Kill(id);
    hide();
    // deleteLater lets callers still on the stack finish; the job is then deleted together with
    // the widget through m_job.
    deleteLater();
}
