/*
 * Asks for a chair password in a masked edit and keeps it as GBK bytes in m_password. OnOK
 * converts the typed UTF-8 to GBK, refuses an empty or over-long result with a message, and
 * cleanses every intermediate buffer with OPENSSL_cleanse. WipePassword, which the destructor
 * calls, clears both the stored bytes and the edit's text.
 */
#include "client/panels/DlgApplyChair.h"

#include <openssl/crypto.h>

#include "client/panels/ClientMessage.h"
#include "client/panels/SmallDialogLook.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"

namespace {

// The bytes are overwritten before clear, because clear alone leaves them in the buffer.
void Wipe(std::string& text)
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

CDlgApplyChair::CDlgApplyChair(QWidget* parent) : CSkinDialog(kDialogId, parent)
{
    // The template's controls, in its order.
    m_edit = new CSkinEdit(this);
    SetCtrlId(m_edit, kPasswordId);
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, IDOK);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    m_prompt = new CTransparentStatic(this);
    SetCtrlId(m_prompt, kPromptId);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_edit->setEchoMode(QLineEdit::Password);
    // A chair password may be Chinese: the input method stays on for the masked field.
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, true);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgApplyChair::~CDlgApplyChair()
{
    WipePassword();
}

bool CDlgApplyChair::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    LocalizeDialog(this, kDialogId);
    m_edit->setFont(g_fontUI);

    ApplySmallDialogLook(m_title, m_prompt, m_close, {{m_ok, "IDD158_1"}, {m_cancel, "IDD158_2"}});

    setFixedSize(kWidth, kHeight);
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    // The title runs along the band up to the close button: the English one is longer.
    m_title->setGeometry(6, 8, 290, 21);
    m_prompt->setGeometry(14, 51, 136, 21);
    m_edit->setGeometry(153, 47, 150, 21);
    m_ok->setGeometry(167, 86, 55, 22);
    m_cancel->setGeometry(245, 86, 55, 22);
    m_close->setGeometry(300, 4, 22, 20);
    m_edit->setFocus();
    return true;
}

// The limit counts GBK bytes, not characters: two Chinese characters usually take 4 bytes.
const char* CDlgApplyChair::RefusalOf(const std::string& gbk)
{
    if (gbk.empty())
        return "IDS_MES19";
    if (gbk.size() > kMaxPasswordBytes)
        return "IDS_MES20";
    return nullptr;
}

void CDlgApplyChair::OnOK()
{
    // Any earlier password is wiped before it is replaced, so repeated OKs leave no old copy
    // behind.
    Wipe(m_password);
    QByteArray typed = m_edit->text().toUtf8();
    m_password = qv::Utf8ToGbk(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
    // The UTF-8 copy is cleansed as soon as it has been converted.
    OPENSSL_cleanse(typed.data(), static_cast<std::size_t>(typed.size()));
    if (const char* refusal = RefusalOf(m_password)) {
        // A refused password does not stay in memory, and the dialog stays open for another try.
        Wipe(m_password);
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString(refusal), 0, this);
        return;
    }
    CSkinDialog::OnOK();
}

void CDlgApplyChair::WipePassword()
{
    Wipe(m_password);
    // The edit's own copy: overwritten with as many characters, then emptied.
    m_edit->setText(QString(m_edit->text().size(), QLatin1Char('*')));
    m_edit->clear();
}
