/*
 * Shows an editable notice that starts from the last text sent and lets the user send it, clear it
 * or cancel. The constructor builds the controls and wires their clicks, OnInitDialog lays them
 * out once the dialog starts, and OnOK or OnClear stores the result in m_text before closing. The
 * edit and the stored text are both capped at kMaxChars characters.
 */
#include "client/panels/DlgMarquee.h"

#include <QPlainTextEdit>

#include "client/panels/SmallDialogLook.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

// Every control gets the ID the localisation and skin code look up, so the IDs must be set before
// OnInitDialog runs.
CDlgMarquee::CDlgMarquee(const QString& text, QWidget* parent) : CSkinDialog(kDialogId, parent), m_text(text)
{
    m_edit = new QPlainTextEdit(this);
    SetCtrlId(m_edit, kEditId);
    m_send = new CSkinButton(false, this);
    SetCtrlId(m_send, IDOK);
    m_clear = new CSkinButton(false, this);
    SetCtrlId(m_clear, kClearId);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    m_prompt = new CTransparentStatic(this);
    SetCtrlId(m_prompt, kPromptId);
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    // A longer starting text is cut here, because setting the text before the connect below never
    // reaches the length check.
    m_edit->setPlainText(text.left(kMaxChars));
    // The edit holds at most kMaxChars characters, typed or pasted.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        const QString typed = m_edit->toPlainText();
        if (typed.size() <= kMaxChars)
            return;
        // Setting the text fires textChanged again, but the second pass sees at most kMaxChars and
        // returns. For example, a 300-character paste becomes its first 256 characters with the
        // cursor at the end.
        m_edit->setPlainText(typed.left(kMaxChars));
        m_edit->moveCursor(QTextCursor::End);
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { OnClear(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgMarquee::~CDlgMarquee() = default;

bool CDlgMarquee::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    LocalizeDialog(this, kDialogId);
    m_edit->setFont(g_fontUI);
    ApplySmallDialogLook(m_title, m_prompt, m_close,
                         {{m_send, "IDD275_1"}, {m_cancel, "IDD275_2"}, {m_clear, "IDD275_3"}});

    setFixedSize(kWidth, kHeight);
    // The mask rounds the frameless dialog's corners with a 7-pixel radius to match its skin.
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    m_title->setGeometry(6, 8, 300, 21);
    m_prompt->setGeometry(14, 29, 315, 20);
    m_edit->setGeometry(14, 50, 315, 60);
    m_send->setGeometry(120, 116, 55, 22);
    m_clear->setGeometry(196, 116, 55, 22);
    m_cancel->setGeometry(272, 116, 55, 22);
    m_close->setGeometry(311, 4, 22, 20);
    m_edit->setFocus();
    return true;
}

void CDlgMarquee::OnOK()
{
    // The cut repeats the edit's own limit, so Text() never exceeds kMaxChars.
    m_text = m_edit->toPlainText().left(kMaxChars);
    CSkinDialog::OnOK();
}

void CDlgMarquee::OnClear()
{
    // Both the stored text and the edit are emptied, so Text() is empty after this IDOK.
    m_text.clear();
    m_edit->clear();
    CSkinDialog::OnOK();
}
