/*
 * Runs the room-transfer window: a six-column list of RoomListRow entries loaded from the ini
 * through a password vault, with Add, Edit, Delete and Hide buttons. Each change goes through a
 * modal CDlgRoomEdit and updates m_rows. FillList then rebuilds the list and Save writes all rows
 * back, so list item i always shows m_rows[i]. TransferUser opens the same form in send mode on a
 * copy of a row. On IDOK it sends the room as a record to one member through the conference set by
 * SetCommand.
 */
#include "client/panels/DlgRoomTransfer.h"

#include <QTreeWidget>
#include <algorithm>
#include <openssl/crypto.h>

#include "common/PasswordVault.h"
#include "client/panels/ClientSettings.h"
#include "client/room/IConfCommand.h"
#include "client/panels/DlgRoomEdit.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"

namespace {

struct Column {
    const char* key;
    int width;
};
// Header key and minimum width for each list column, in the order FillList writes the texts.
const Column kColumns[6] = {{"IDS_RTCONFERNAME", 75}, {"IDS_RTCONFERIP", 68},    {"IDS_RTCONFERID", 67},
                            {"IDS_RTCONFERUSER", 60}, {"IDS_RTCONFERPASSW", 45}, {"IDS_RTCONFERPROMPT", 60}};

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

}  // namespace

// An empty path falls back to g_strProgramIni.
CDlgRoomTransfer::CDlgRoomTransfer(QWidget* parent, std::string iniPath, CPasswordVault* vault)
    : CPanelWindow(kDialogId, parent), m_iniPath(iniPath.empty() ? g_strProgramIni : std::move(iniPath))
{
    // Without a caller's vault the window creates and owns one. m_vault points at whichever is in
    // use, so an owned vault lives as long as the window.
    if (vault == nullptr)
        m_ownVault = std::make_unique<CPasswordVault>();
    m_vault = vault ? vault : m_ownVault.get();

    setFixedSize(kWidth, kHeight);
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_title->SetBoldFont();
    m_title->SetLeftAlign();
    // The panel has no title band to carry white text.
    m_title->setGeometry(10, 8, 380, 21);

    m_list = new QTreeWidget(this);
    SetCtrlId(m_list, kListId);
    m_list->setGeometry(10, 36, 380, 230);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(6);
    m_list->setFont(g_fontUI);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });

    auto button = [this](int id, int x) {
        auto* b = new CSkinButton(false, this);
        SetCtrlId(b, id);
        b->SetBitmaps(119, 116, 118, 117);
        b->SetDrawCaption(true);
        b->setFont(g_fontUI);
        b->setGeometry(x, 275, 55, 22);
        return b;
    };
    m_add = button(kAddId, 110);
    m_edit = button(kEditId, 170);
    m_delete = button(kDeleteId, 230);
    m_hide = button(IDOK, 330);
    connect(m_add, &QAbstractButton::clicked, this, [this] { OnAdd(); });
    connect(m_edit, &QAbstractButton::clicked, this, [this] { OnEdit(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { OnDelete(); });
    connect(m_hide, &QAbstractButton::clicked, this, [this] { hide(); });

    // UpdateLanguage sets the headers and fits the columns before any rows exist; FillList fits
    // them again once the stored rows are in.
    UpdateLanguage();
    m_rows = CRoomList::Load(m_iniPath, *m_vault);
    FillList();
}

CDlgRoomTransfer::~CDlgRoomTransfer() = default;

// Maps a control id to its button; any other id gives null.
CSkinButton* CDlgRoomTransfer::Button(int id) const
{
    switch (id) {
    case kAddId: return m_add;
    case kEditId: return m_edit;
    case kDeleteId: return m_delete;
    case IDOK: return m_hide;
    default: return nullptr;
    }
}

void CDlgRoomTransfer::UpdateLanguage()
{
    m_title->setText(Lang("IDS_RTTITLE"));
    QStringList headers;
    for (const Column& c : kColumns)
        headers << Lang(c.key);
    m_list->setHeaderLabels(headers);
    FitColumns();
    m_add->setText(Lang("IDS_RTADD"));
    m_edit->setText(Lang("IDS_RTEDIT"));
    m_delete->setText(Lang("IDS_RTDEL"));
    m_hide->setText(Lang("IDS_HIDE"));
}

void CDlgRoomTransfer::FillList()
{
    m_list->clear();
    for (const RoomListRow& row : m_rows) {
        auto* item = new QTreeWidgetItem(m_list);
        // The password slot is null, so the loop leaves column 4 for the masked text set below.
        const std::string* texts[6] = {&row.name, &row.address, &row.roomId, &row.userName, nullptr, &row.prompt};
        for (int i = 0; i < 6; ++i)
            if (texts[i])
                item->setText(i, QString::fromStdString(*texts[i]));
        // One asterisk a character; the password itself is never shown.
        item->setText(4, QString(QString::fromStdString(row.password).size(), QLatin1Char('*')));
    }
    FitColumns();
}

void CDlgRoomTransfer::FitColumns()
{
    // Addresses and messages run longer than the columns: a column widens to its longest
    // text (the list scrolls sideways) rather than cut what the user has to check.
    for (int i = 0; i < 6; ++i) {
        m_list->resizeColumnToContents(i);
        // resizeColumnToContents may shrink a column below its kColumns width, and the max
        // restores that minimum: a name column measured at 40 pixels is set to 75.
        m_list->setColumnWidth(i, std::max(kColumns[i].width, m_list->columnWidth(i)));
    }
}

// A failed write is only traced; m_rows keeps the change, and the next successful Save writes it.
void CDlgRoomTransfer::Save()
{
    // Written at every change: a crash or a killed client keeps the list.
    if (!CRoomList::Save(m_rows, m_iniPath, *m_vault))
        WriteTrace("CDlgRoomTransfer::Save cannot write %s\n", m_iniPath.c_str());
}

void CDlgRoomTransfer::OnAdd()
{
    CDlgRoomEdit form(CDlgRoomEdit::kAdd, RoomListRow(), this);
    // Cancel adds nothing, and neither does a list already holding CRoomList::kMaxRows rows. The
    // limit is checked only after the form closes.
    if (form.DoModal() != IDOK || static_cast<int>(m_rows.size()) >= CRoomList::kMaxRows)
        return;
    m_rows.push_back(form.Row());
    FillList();
    Save();
}

int CDlgRoomTransfer::SelectedRow() const
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    // currentItem can stay set without being selected, so only a selected item counts. An index
    // outside m_rows also gives -1.
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_list->currentItem()->isSelected())
        return -1;
    return row;
}

void CDlgRoomTransfer::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    CDlgRoomEdit form(CDlgRoomEdit::kEdit, m_rows[static_cast<std::size_t>(row)], this);
    // The index is checked against m_rows again after the modal form returns.
    if (form.DoModal() != IDOK || row >= static_cast<int>(m_rows.size()))
        return;
    m_rows[static_cast<std::size_t>(row)] = form.Row();
    FillList();
    // FillList clears the list, so the edited row is made current again.
    m_list->setCurrentItem(m_list->topLevelItem(row));
    Save();
}

void CDlgRoomTransfer::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    m_rows.erase(m_rows.begin() + row);
    FillList();
    Save();
}

// Finds the member by id in the conference's user array and reads its GBK name field. No command
// or no match gives an empty name. The array returned by GetUserArray is released here with
// delete[].
std::string CDlgRoomTransfer::MemberName(WORD userId) const
{
    if (m_pCommand == nullptr)
        return std::string();
    ST_USER_INFO* users = nullptr;
    const int count = m_pCommand->GetUserArray(&users);
    std::string name;
    for (int i = 0; i < count; ++i)
        if (users[i].wUserID == userId) {
            name = qv::ReadGbkField(users[i].szUserName, sizeof(users[i].szUserName));
            break;
        }
    delete[] users;
    return name;
}

void CDlgRoomTransfer::TransferUser(WORD userId, int roomRow)
{
    // An out-of-range row index opens nothing.
    if (roomRow < 0 || roomRow >= static_cast<int>(m_rows.size()))
        return;
    // A copy: filling in the member's name or editing it in the form never changes the stored row.
    RoomListRow row = m_rows[static_cast<std::size_t>(roomRow)];
    if (row.userName.empty())
        row.userName = MemberName(userId);
    // Sent from the member list while this window is usually hidden: the form sits over
    // the main window then.
    CDlgRoomEdit form(CDlgRoomEdit::kSend, row, isVisible() || parentWidget() == nullptr ? this : parentWidget());
    // A cancelled form, a user id of 0 or no conference command sends nothing.
    if (form.DoModal() != IDOK || userId == 0 || m_pCommand == nullptr)
        return;
    ST_ROOM_INFO room = CRoomList::ToRecord(form.Row());
    m_pCommand->SendUserData(userId, TD_SWITCH_CONF, &room, sizeof(room));
    // The record carries the password, so its bytes are wiped after sending.
    OPENSSL_cleanse(&room, sizeof(room));
}
