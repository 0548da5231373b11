/*
 * Runs the conversion progress dialog. Each IConvertProgress call from the converter queues a
 * lambda onto this object's thread. There, Begin creates and shows the dialog, SetTotal stores the
 * page count, Step updates the text and bar and hides after the last page, and End hides it.
 * m_total is only touched inside those lambdas and ShowStep, so it stays on the UI thread.
 * Cancelling goes through AskCancel, which confirms and then sends a message event to the frame.
 */
#include "whiteboard/ui/DlgConvertProgress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

#include "common/LangText.h"
#include "common/ui/DlgMessageBox.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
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

CDlgConvertProgress::CDlgConvertProgress(QWidget* frame) : CSkinDialog(kDialogId, frame), m_frame(frame)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_status = new CTransparentStatic(this);
    SetCtrlId(m_status, kStatusId);
    m_bar = new QProgressBar(this);
    SetCtrlId(m_bar, kBarId);
    m_hide = new CSkinButton(false, this);
    SetCtrlId(m_hide, kHideId);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, kCancelId);
    // Hiding does not stop the conversion; the next Begin shows the dialog again.
    connect(m_hide, &QAbstractButton::clicked, this, [this] { hide(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { AskCancel(); });
}

CDlgConvertProgress::~CDlgConvertProgress() = default;

bool CDlgConvertProgress::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("DIALOG_HANDLE_RECEIVE_VIRTUALPRINTTR_PRINT_PAGE_WM_2115"));
    m_title->SetTextColor(0xFFFFFF);
    m_title->SetLeftAlign();
    m_title->setFont(g_fontUI);
    m_title->setGeometry(8, 5, 135, 21);
    m_status->SetLeftAlign();
    m_status->setFont(g_fontUI);
    // As wide as the bar and a line high: "Preparing the document, please wait..." is
    // wider than 200 pixels, and descenders need more than 15.
    m_status->setGeometry(14, 42, 308, 18);
    m_bar->setGeometry(14, 67, 308, 17);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    Retext();
    LayOutProgressDialog(this, m_hide, m_cancel);
    return true;
}

void CDlgConvertProgress::Retext()
{
    m_title->setText(Lang("IDS_CONVERT_FILE"));
    m_hide->setText(Lang("IDS_BTN_HIDE"));
    m_cancel->setText(Lang("IDS_BTN_CANCEL"));
}

void CDlgConvertProgress::ReloadSkin()
{
    CSkinDialog::ReloadSkin();
    m_hide->LoadBitmaps();
    m_cancel->LoadBitmaps();
}

void CDlgConvertProgress::AskCancel()
{
    // The modal question runs a nested event loop in which this dialog may be deleted, so the
    // guard is checked before any member is touched afterwards.
    QPointer<CDlgConvertProgress> self(this);
    // A confirmer set with SetConfirmCancel replaces the message box.
    const bool ok = m_confirm ? m_confirm() : [this] {
        // The box is parented to the active window if there is one, otherwise to this dialog's
        // top-level window.
        CDlgMessageBox box(Lang("IDS_CLOSEPRO"), Lang("IDS_STOP_CONVERT"), 0, CDlgMessageBox::ButtonsOkCancel,
                           QApplication::activeWindow() ? QApplication::activeWindow() : window());
        return box.DoModal() == IDOK;
    }();
    if (!self || !ok || !m_frame)
        return;
    CWindowMessageEvent cancel(kCancelMessage, 0, 0);
    // sendEvent delivers synchronously, so the frame has handled the cancel before AskCancel
    // returns.
    QApplication::sendEvent(m_frame, &cancel);
}

void CDlgConvertProgress::Begin()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Create runs on every Begin; the count, bar and status text are reset before the
            // dialog is shown.
            Create();
            m_total = 0;
            m_bar->setValue(0);
            m_status->setText(Lang("IDS_PREPARE_FORMAT"));
            show();
        },
        Qt::QueuedConnection);
}

void CDlgConvertProgress::End()
{
    QMetaObject::invokeMethod(
        this, [this] { hide(); }, Qt::QueuedConnection);
}

void CDlgConvertProgress::SetTotal(int n)
{
    QMetaObject::invokeMethod(
        this,
        [this, n] {
            m_total = n;
            // Step 1 is shown as soon as the total is known, before the first Step call arrives.
            ShowStep(1);
        },
        Qt::QueuedConnection);
}

void CDlgConvertProgress::Step(int i)
{
    QMetaObject::invokeMethod(
        this,
        [this, i] {
            ShowStep(i);
            // The dialog hides on the last page without waiting for End; an index that never
            // equals m_total leaves it shown.
            if (i == m_total)
                hide();
        },
        Qt::QueuedConnection);
}

void CDlgConvertProgress::ShowStep(int i)
{
    // The language string receives the total first and the step second.
    m_status->setText(QString::fromStdString(FormatLangInts(LoadLangString("IDS_CONVERT_PROGRESS"), {m_total, i})));
    m_bar->show();
    if (m_total > 0)
        m_bar->setValue(m_total == 1 ? i : i * 100 / m_total);
}
