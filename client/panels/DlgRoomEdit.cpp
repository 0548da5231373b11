/*
 * Builds the room form: a title, six labels, five single-line boxes with the fifth masked as a
 * password, a prompt box and OK/Cancel buttons. The constructor creates the controls, and
 * OnInitDialog lays them out and fills them from the given row. OnOK reads the boxes into a fresh
 * row and refuses it while the name, address or room id is empty. Otherwise it replaces m_row,
 * which the caller reads through Row(). Stored and rejected passwords are wiped with
 * OPENSSL_cleanse before their strings are dropped or overwritten.
 */
#include "client/panels/DlgRoomEdit.h"

#include <QPlainTextEdit>
#include <openssl/crypto.h>
#include <tuple>

#include "client/panels/ClientMessage.h"
#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

namespace {

// Label texts by row, in the order of m_labels; the sixth label belongs to the prompt box.
const char* const kLabelKeys[6] = {"IDS_RTCONFERNAME", "IDS_RTCONFERIP",    "IDS_RTCONFERID",
                                   "IDS_RTCONFERUSER", "IDS_RTCONFERPASSW", "IDS_RTCONFERPROMPT"};
const int kLabelIds[6] = {2017, 2018, 2024, 2025, 2021, 2026};
// Parallel to m_edits and kEditLimits: box i gets control id kEditIds[i] and takes at most
// kEditLimits[i] characters, and index 4 is the password.
const int kEditIds[5] = {CDlgRoomEdit::kNameId, CDlgRoomEdit::kAddressId, CDlgRoomEdit::kRoomId, CDlgRoomEdit::kUserId,
                         CDlgRoomEdit::kPasswordId};
const int kEditLimits[5] = {CDlgRoomEdit::kMaxName, CDlgRoomEdit::kMaxAddress, CDlgRoomEdit::kMaxRoomId,
                            CDlgRoomEdit::kMaxUser, CDlgRoomEdit::kMaxPassword};

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Trims surrounding whitespace, so a box holding only spaces reads as empty and fails the check in
// OnOK.
std::string Text(const QString& text)
{
    return text.trimmed().toStdString();
}

}  // namespace

CDlgRoomEdit::CDlgRoomEdit(Mode mode, const RoomListRow& row, QWidget* parent)
    : CSkinDialog(kDialogId, parent), m_mode(mode), m_row(row)
{
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new CTransparentStatic(this);
        SetCtrlId(m_labels[i], kLabelIds[i]);
    }
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        m_edits[i] = new CSkinEdit(this);
        SetCtrlId(m_edits[i], kEditIds[i]);
        m_edits[i]->setMaxLength(kEditLimits[i]);
    }
    // Index 4 is the password box, following the order of kEditIds.
    m_edits[4]->setEchoMode(QLineEdit::Password);
    m_prompt = new QPlainTextEdit(this);
    SetCtrlId(m_prompt, kPromptId);
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, IDOK);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    // A multi-line box has no length limit of its own.
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        // Pasting 300 characters keeps the first 255 (kMaxPrompt). The cursor is moved to the end
        // because setPlainText resets it. The textChanged signal that setPlainText raises finds
        // the text at the limit and skips this branch.
        if (m_prompt->toPlainText().size() > kMaxPrompt) {
            m_prompt->setPlainText(m_prompt->toPlainText().left(kMaxPrompt));
            m_prompt->moveCursor(QTextCursor::End);
        }
    });
}

CDlgRoomEdit::~CDlgRoomEdit()
{
    // Wipes the password bytes the dialog still holds, whether they come from the row it was
    // opened with or from the accepted one.
    OPENSSL_cleanse(m_row.password.data(), m_row.password.size());
}

bool CDlgRoomEdit::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    setFixedSize(kWidth, kHeight);
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    static const char* const kTitles[3] = {"IDS_RTADDTITLE1", "IDS_RTADDTITLE2", "IDS_RTADDTITLE3"};
    m_title->SetBoldFont();
    m_title->SetLeftAlign();
    m_title->SetTextColor(0xFFFFFF);
    // Mode values run from 1 to 3, so m_mode - 1 indexes kTitles: kAdd picks IDS_RTADDTITLE1 and
    // kSend picks IDS_RTADDTITLE3.
    m_title->setText(Lang(kTitles[m_mode - 1]));
    m_title->setGeometry(10, 6, 290, 21);
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->SetLeftAlign();
        m_labels[i]->setText(Lang(kLabelKeys[i]) + QLatin1Char(':'));
        // Rows are 25 pixels apart. Label i sits at y 37 + 25i, two pixels below its box at 35 +
        // 25i. The sixth label, at y 162, lines up with the prompt box at y 160.
        m_labels[i]->setGeometry(12, 37 + 25 * static_cast<int>(i), 96, 20);
    }
    for (std::size_t i = 0; i < m_edits.size(); ++i) {
        m_edits[i]->setFont(g_fontUI);
        m_edits[i]->setGeometry(110, 35 + 25 * static_cast<int>(i), 170, 21);
    }
    m_prompt->setFont(g_fontUI);
    m_prompt->setGeometry(110, 160, 170, 40);
    for (auto [button, key, x] : {std::tuple{m_ok, "IDS_POPOK", 175}, std::tuple{m_cancel, "IDS_POPCANCEL", 235}}) {
        button->SetBitmaps(119, 116, 118, 117);
        button->setText(Lang(key));
        button->SetDrawCaption(true);
        button->setFont(g_fontUI);
        button->setGeometry(x, 208, 55, 22);
    }
    // Edit and send modes show the given row; add mode starts with every box empty.
    if (m_mode != kAdd) {
        const std::string* texts[5] = {&m_row.name, &m_row.address, &m_row.roomId, &m_row.userName, &m_row.password};
        for (std::size_t i = 0; i < m_edits.size(); ++i)
            m_edits[i]->setText(Q(*texts[i]));
        m_prompt->setPlainText(Q(m_row.prompt));
    }
    m_edits[0]->setFocus();
    return true;
}

void CDlgRoomEdit::OnOK()
{
    RoomListRow row;
    std::string* texts[5] = {&row.name, &row.address, &row.roomId, &row.userName, &row.password};
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        *texts[i] = i == 4 ? m_edits[i]->text().toStdString() : Text(m_edits[i]->text());
    row.prompt = m_prompt->toPlainText().toStdString();
    if (row.name.empty() || row.address.empty() || row.roomId.empty()) {
        // The rejected row's password is wiped before returning, and the form stays open after the
        // message.
        OPENSSL_cleanse(row.password.data(), row.password.size());
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_RTADDTITLE4"), 0, this);
        return;
    }
    // Wipes the previous password before the move overwrites the stored row.
    OPENSSL_cleanse(m_row.password.data(), m_row.password.size());
    m_row = std::move(row);
    CSkinDialog::OnOK();
}
