/*
 * Implements a skinned, always-on-top message box with OK only, OK/Cancel or Yes/No buttons, an
 * optional countdown that answers OK, and modal or modeless use. OnInitDialog localizes, styles
 * and places the controls, starts the timers and lays out the message, which may grow the box. A
 * modeless box posts its answer once as WM_MSGBOX_RESULT, with the tag, to the parent and then
 * deletes itself; a modal one ends through CSkinDialog.
 */
#include "common/ui/DlgMessageBox.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>

#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TimerSet.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

namespace {
// kShowTimer fires every 10 ms until the box is seen shown; kCloseTimer ticks once a second for
// the countdown.
constexpr int kShowTimer = 101;
constexpr int kCloseTimer = 100;

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}
}  // namespace

CDlgMessageBox::CDlgMessageBox(const QString& title, const QString& message, int autoCloseSeconds, int buttons,
                               QWidget* parent)
    : CSkinDialog(kDialogId, parent),
      m_notify(parent),
      m_autoCloseSeconds(autoCloseSeconds),
      m_buttons(buttons),
      m_title(title),
      m_message(message)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The template's controls, in its order.
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, IDOK);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    m_messageText = new CTransparentStatic(this);
    SetCtrlId(m_messageText, kMessageId);
    m_titleText = new CTransparentStatic(this);
    SetCtrlId(m_titleText, kTitleId);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    // The timer set calls back into OnTimer with the id of the timer that fired.
    m_timers = new CTimerSet([this](int id) { OnTimer(id); }, this);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgMessageBox::~CDlgMessageBox() = default;

bool CDlgMessageBox::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    LocalizeDialog(this, 159);

    m_titleText->SetBoldFont();
    m_titleText->SetLeftAlign();
    m_titleText->SetTextColor(0xFFFFFF);
    m_messageText->SetCenteredText();
    m_titleText->setText(m_title);
    m_messageText->setText(m_message);

    m_close->SetBitmaps(120, 122, 121, 0);
    m_ok->SetBitmaps(119, 116, 118, 117);
    m_cancel->SetBitmaps(119, 116, 118, 117);
    // These captions stay only for a buttons value outside the three handled below.
    m_ok->setText(Lang("IDD1017_1"));
    m_cancel->setText(Lang("IDD1017_2"));
    m_ok->SetDrawCaption(true);
    m_cancel->SetDrawCaption(true);
    for (CSkinButton* b : {m_ok, m_cancel, m_close})
        b->setFont(g_fontUI);

    // The title stops short of the close button.
    m_titleText->setGeometry(5, 5, kCloseLeft - 8, 21);
    m_ok->setGeometry(46, kButtonTop, 55, 22);
    m_cancel->setGeometry(163, kButtonTop, 55, 22);
    m_close->setGeometry(kCloseLeft, 4, 22, 20);

    // The show timer shows the box if nothing else has; the countdown timer starts only when
    // autoCloseSeconds is positive.
    m_timers->Set(kShowTimer, 10);
    if (m_autoCloseSeconds > 0)
        m_timers->Set(kCloseTimer, 1000);

    switch (m_buttons) {
    case ButtonsOk:
        m_ok->setText(Lang("IDS_POPOK"));
        m_ok->setGeometry(100, kButtonTop, 55, 22);
        m_cancel->hide();
        break;
    case ButtonsOkCancel:
        m_ok->setText(Lang("IDS_POPOK"));
        m_cancel->setText(Lang("IDS_POPCANCEL"));
        break;
    case ButtonsYesNo:
        m_ok->setText(Lang("IDS_POPYES"));
        m_cancel->setText(Lang("IDS_POPNO"));
        break;
    default: break;
    }

    LayOutMessage();
    return true;
}

void CDlgMessageBox::LayOutMessage()
{
    // The message wraps in the band between the title bar and the buttons, centred in
    // it; a message longer than the band grows the box downwards, buttons and all.
    const QRect band(6, kMessageTop, 240, kButtonTop - kButtonGap - kMessageTop);
    const UINT format = m_messageText->Format();
    // The 65536-pixel height lets the measurement return the full wrapped height instead of one
    // cut to the band.
    const QRect unbounded(band.topLeft(), QSize(band.width(), 1 << 16));
    const QRect text = MeasureTextRef(m_messageText->TextFont(), unbounded, m_message, format);
    // At least 1, so an empty message still gets a control one pixel high.
    const int textHeight = std::max(1, text.height());
    const int grow = std::max(0, textHeight - band.height());
    // With a band 40 high, text 60 high grows the box by 20 and sits at the band's top, while text
    // 20 high is placed 10 below it with no growth.
    m_messageText->setGeometry(band.left(), band.top() + std::max(0, band.height() - textHeight) / 2, band.width(),
                               textHeight);
    for (CSkinButton* b : {m_ok, m_cancel})
        b->move(b->x(), kButtonTop + grow);
    const int height = kHeight + grow;
    setFixedSize(kWidth, height);
    // The rounded mask is rebuilt for the new height, or the grown part would be cut away.
    setMask(RoundRectRegion(kWidth, height, 7, 7));
}

void CDlgMessageBox::showEvent(QShowEvent* event)
{
    CSkinDialog::showEvent(event);
    // m_shown tells the show timer that the box is already visible, so it only stops itself.
    m_shown = true;
    raise();
    activateWindow();
    if (m_defaultNo)
        m_cancel->setFocus();
}

void CDlgMessageBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With No as default, a plain Enter, keypad Enter included, answers Cancel instead of reaching
    // the dialog's default handling.
    if (m_defaultNo && enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        OnCancel();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

void CDlgMessageBox::OnTimer(int id)
{
    if (id == kShowTimer) {
        if (m_shown) {
            m_timers->Kill(kShowTimer);
        } else {
            show();
            m_shown = true;
        }
    } else if (id == kCloseTimer) {
        // With 3 seconds the ticks count 2, 1, 0, and the third tick answers OK; the check guards
        // against counting below 0.
        if (m_autoCloseSeconds > 0)
            --m_autoCloseSeconds;
        if (m_autoCloseSeconds == 0) {
            m_timers->Kill(kCloseTimer);
            OnOK();
        }
    }
}

void CDlgMessageBox::EndModeless(int result)
{
    if (m_result != 0)
        return;  // answered already; the window is on its way out
    m_result = result;
    hide();
    if (m_notify)
        PostWindowMessage(m_notify, WM_MSGBOX_RESULT, static_cast<WPARAM>(result), m_tag);
    // The window is gone; nobody else frees a modeless box.
    deleteLater();
}

void CDlgMessageBox::OnOK()
{
    // Both timers stop first, so the countdown cannot answer again after the user has.
    m_timers->Kill(kShowTimer);
    m_timers->Kill(kCloseTimer);
    if (m_bModal)
        CSkinDialog::OnOK();
    else
        EndModeless(IDOK);
}

void CDlgMessageBox::OnCancel()
{
    // Stopped here too, so a cancelled box is not later answered OK by the countdown.
    m_timers->Kill(kShowTimer);
    m_timers->Kill(kCloseTimer);
    if (m_bModal)
        CSkinDialog::OnCancel();
    else
        EndModeless(IDCANCEL);
}
