/*
 * Shows and controls one upload. The constructor attaches the owned CFileSendJob, which then calls
 * back through ITransferWindow to show the dialog, set its bar and label, and run timers. Each
 * timer tick reaches the job's OnTimer through the CTimerSet. The buttons either hide the dialog
 * or lead through AskCancel and OnCancelConfirmed to the job's UserCancel. Destroy marks the
 * dialog, kills its timers and defers deletion, and m_destroyed makes any later queued call, tick
 * or confirmation do nothing.
 */
#include "whiteboard/ui/DlgFileSend.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QProgressBar>

#include "common/LangText.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "whiteboard/ui/ProgressDialogLayout.h"

namespace {
QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}
}  // namespace

CDlgFileSend::CDlgFileSend(std::unique_ptr<CFileSendJob> job, QWidget* parent)
    : CSkinDialog(kDialogId, parent), m_job(std::move(job))
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_status = new CTransparentStatic(this);
    SetCtrlId(m_status, kLabelUploadStatus);
    m_bar = new QProgressBar(this);
    SetCtrlId(m_bar, kBarTotal);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    m_hide = new CSkinButton(false, this);
    SetCtrlId(m_hide, kHideId);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, kCancelId);
    m_timers = new CTimerSet(
        [this](int id) {
            if (!m_destroyed)
                m_job->OnTimer(id);
        },
        this);
    connect(m_hide, &QAbstractButton::clicked, this, [this] { hide(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { AskCancel(); });
    // The close button acts like Cancel; OnInitDialog hides it.
    connect(m_close, &QAbstractButton::clicked, this, [this] { AskCancel(); });
    m_job->Attach(this);
}

CDlgFileSend::~CDlgFileSend() = default;

bool CDlgFileSend::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // The title is set after LocalizeDialog, so the file name from the job's parameters is the
    // window title that stays.
    LocalizeDialog(this, kDialogId);
    const QString name = QString::fromStdString(m_job->GetParams().name);
    setWindowTitle(name);
    m_title->SetTextColor(0xFFFFFF);
    m_title->SetLeftAlign();
    m_title->setFont(g_fontUI);
    m_title->setText(name);
    m_title->setGeometry(8, 5, 135, 21);
    m_status->SetLeftAlign();
    m_status->setFont(g_fontUI);
    m_status->setGeometry(14, 40, 260, 21);
    m_bar->setGeometry(14, 67, 308, 17);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_close->SetBitmaps(120, 122, 121, 0);
    m_close->setGeometry(302, 5, 20, 20);
    m_close->hide();
    m_hide->setText(Lang("IDS_BTN_HIDE"));
    m_cancel->setText(Lang("IDS_BTN_CANCEL"));
    LayOutProgressDialog(this, m_hide, m_cancel);
    return true;
}

void CDlgFileSend::AskCancel()
{
    // The upload may end, and this dialog go, while the question is open.
    QPointer<CDlgFileSend> self(this);
    CDlgMessageBox box(Lang("IDS_CLOSEPRO"), Lang("IDS_STOP_UPLOAD"), 0, CDlgMessageBox::ButtonsOkCancel, window());
    const int answer = box.DoModal();
    // Only OK on a dialog that still exists reaches the job.
    if (self && answer == IDOK)
        OnCancelConfirmed();
}

void CDlgFileSend::OnCancelConfirmed()
{
    // A confirmation that arrives after Destroy is dropped, because the job is no longer driven
    // from this dialog.
    if (!m_destroyed)
        m_job->UserCancel();
}

void CDlgFileSend::PostShow()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Destroy may run between posting and delivery, so the flag is checked again here.
            if (!m_destroyed)
                show();
        },
        Qt::QueuedConnection);
}

void CDlgFileSend::PostTimer(int id, int ms)
{
    QMetaObject::invokeMethod(
        this,
        [this, id, ms] {
            if (!m_destroyed)
                SetTimer(id, ms);
        },
        Qt::QueuedConnection);
}

void CDlgFileSend::SetTimer(int id, int ms)
{
    m_timers->Set(id, static_cast<std::uint32_t>(ms));
}

void CDlgFileSend::KillTimer(int id)
{
    m_timers->Kill(id);
}

// There is a single bar, so the control id is ignored.
void CDlgFileSend::SetBar(int, int percent)
{
    m_bar->setValue(percent);
}

void CDlgFileSend::SetLabel(int, int a, int b)
{
    // Both numbers go into the IDS_TOTAL text, a first and b second.
    m_status->setText(QString::fromStdString(FormatLangInts(LoadLangString("IDS_TOTAL"), {a, b})));
}

void CDlgFileSend::Destroy()
{
    m_destroyed = true;
    // These are the four timer ids this dialog uses, including the announce timer that the receive
    // strip does not kill.
    for (int id : {kTimerStart, kTimerPoll, kTimerAnnounce, kTimerOwnerGone})
        m_timers->Kill(id);
    hide();
    deleteLater();
}
