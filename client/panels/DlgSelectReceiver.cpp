/*
 * Runs the receiver choice for a file offer. The constructor creates the controls and wires them
 * up, and OnInitDialog styles and places them and fills the list from IFileSend::OtherMembers in
 * CompareNames order. The select-all box ticks every row, and OnRowChanged drops select-all when a
 * row is unticked. OnOK needs at least one ticked row, asks for a file through the replaceable
 * chooser and checks it with stat. It then sends the offer under a fresh transfer id and adds one
 * record per ticked row to the transfer panel.
 */
#include "client/panels/DlgSelectReceiver.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QListWidget>
#include <QUuid>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "client/panels/ClientMessage.h"
#include "client/panels/DlgFileTransfer.h"
#include "client/panels/IFileSend.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

namespace {

// Each row keeps the member id as an int and the name as raw bytes, so the record gets the exact
// bytes and not a text round trip.
constexpr int kUserIdRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

// A function-local static, so a chooser set through SetFileChooser serves every dialog until it is
// replaced. An empty function falls back to QFileDialog.
CDlgSelectReceiver::FileChooser& Chooser()
{
    static CDlgSelectReceiver::FileChooser chooser;
    return chooser;
}

std::string ChooseFile(QWidget* parent)
{
    if (Chooser())
        return Chooser()(parent);
    // A cancelled dialog gives an empty QString, hence an empty path. toStdString yields UTF-8.
    const QString path = QFileDialog::getOpenFileName(parent, {}, {}, {}, nullptr, QFileDialog::ReadOnly);
    return path.toStdString();
}

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

}  // namespace

void CDlgSelectReceiver::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

CDlgSelectReceiver::CDlgSelectReceiver(CDlgFileTransfer* panel, IFileSend& send, QWidget* parent)
    : CSkinDialog(kDialogId, parent), m_panel(panel), m_send(send)
{
    m_list = new QListWidget(this);
    SetCtrlId(m_list, kListId);
    m_selectAll = new QCheckBox(this);
    SetCtrlId(m_selectAll, kSelectAllId);
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, IDOK);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, kCancelId);
    m_hide = new CSkinButton(false, this);
    SetCtrlId(m_hide, kHideId);
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { OnSelectAll(); });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnRowChanged(item); });
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    // The hide button does the same as Cancel.
    connect(m_hide, &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

CDlgSelectReceiver::~CDlgSelectReceiver() = default;

bool CDlgSelectReceiver::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    m_title->SetBoldFont();
    m_title->SetLeftAlign();
    m_title->SetTextColor(0xFFFFFF);
    m_title->setText(Lang("IDS_FSTITLE"));
    m_selectAll->setText(Lang("IDS_SELECTALL"));
    m_selectAll->setFont(g_fontUI);
    m_ok->setText(Lang("IDS_POPOK"));
    m_cancel->setText(Lang("IDS_POPCANCEL"));
    for (CSkinButton* b : {m_ok, m_cancel}) {
        b->SetBitmaps(119, 116, 118, 117);
        b->SetDrawCaption(true);
        b->setFont(g_fontUI);
    }
    m_hide->SetBitmaps(120, 122, 121, 0);
    m_list->setFont(g_fontUI);

    m_hide->setGeometry(268, 4, 22, 20);
    m_title->setGeometry(10, 5, 150, 20);
    m_list->setGeometry(10, 35, 280, 136);
    m_selectAll->setGeometry(10, 175, 80, 18);
    m_ok->setGeometry(160, 175, 55, 22);
    m_cancel->setGeometry(220, 175, 55, 22);
    // The list is filled while m_bSelectAll is still false, so the itemChanged signals raised by
    // filling change nothing.
    FillList();
    setFixedSize(kWidth, kHeight);
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    return true;
}

// Sorts in descending byte order, so "Bob" comes before "Anna", and a name starting with a byte
// above 0x7F comes before any name in ASCII.
bool CDlgSelectReceiver::CompareNames(const std::string& a, const std::string& b)
{
    // std::string compares its chars as unsigned bytes.
    return a.compare(b) > 0;
}

void CDlgSelectReceiver::FillList()
{
    std::vector<std::pair<WORD, std::string>> members = m_send.OtherMembers();
    // stable_sort keeps the members' given order among equal names.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return CompareNames(a.second, b.second); });
    m_list->clear();
    for (const auto& [id, name] : members) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kUserIdRole, int(id));
        item->setData(kNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    }
}

void CDlgSelectReceiver::OnSelectAll()
{
    // The box follows m_bSelectAll, flipped on each click, not its own state. Turning it off
    // leaves the rows ticked.
    m_bSelectAll = !m_bSelectAll;
    m_selectAll->setChecked(m_bSelectAll);
    if (!m_bSelectAll)
        return;
    // Each tick raises itemChanged, and OnRowChanged ignores rows turning checked, so select-all
    // holds.
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(Qt::Checked);
}

void CDlgSelectReceiver::OnRowChanged(QListWidgetItem* item)
{
    // One offer to everybody is right only while everybody is ticked.
    if (!m_bSelectAll || item->checkState() == Qt::Checked)
        return;
    m_bSelectAll = false;
    m_selectAll->setChecked(false);
}

void CDlgSelectReceiver::OnOK()
{
    std::vector<QListWidgetItem*> checked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            checked.push_back(m_list->item(i));
    // With nothing ticked, the message shows and the dialog stays open.
    if (checked.empty()) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES78"), 0, this);
        return;
    }
    const std::string path = ChooseFile(this);
    struct stat st {};
    // A cancelled choice, a path stat cannot read, or anything other than a regular file (a
    // directory, for instance) closes the dialog without an offer.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        OnCancel();
        return;
    }
    // Sizes above 4294967295 bytes are refused and the dialog stays open for another try.
    if (static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull) {
        // The offer carries a 32-bit size.
        WriteTrace("CDlgSelectReceiver: %s is too large to offer\n", path.c_str());
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES81"), 0, this);
        return;
    }
    const DWORD size = static_cast<DWORD>(st.st_size);
    m_transferId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The offer names only the base name: "/home/u/a.txt" gives "a.txt", and a path without '/' is
    // used whole.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Under select-all, a single offer to user id 0 replaces the per-member offers. Every ticked
    // row still gets its own record.
    if (m_bSelectAll)
        m_send.SendFileOffer(0, m_transferId.c_str(), name.c_str(), size, 0);
    for (QListWidgetItem* item : checked) {
        const WORD userId = static_cast<WORD>(item->data(kUserIdRole).toInt());
        const QByteArray member = item->data(kNameRole).toByteArray();
        if (!m_bSelectAll)
            m_send.SendFileOffer(userId, m_transferId.c_str(), name.c_str(), size, 0);
        ST_FILE_TRANS_ITEM record{};
        // Each copy stops one byte short of the field, and the zero-initialised record keeps that
        // last byte 0, so every string ends in a terminator.
        std::memcpy(record.szFileID, m_transferId.data(), std::min(m_transferId.size(), sizeof(record.szFileID) - 1));
        std::memcpy(record.szUserName, member.constData(),
                    std::min<std::size_t>(member.size(), sizeof(record.szUserName) - 1));
        // The record keeps the full path, while the offer carries only the name.
        std::memcpy(record.szFileName, path.data(), std::min(path.size(), sizeof(record.szFileName) - 1));
        record.dwSize = size;
        record.bState = CDlgFileTransfer::kSendOffered;
        record.wUserID = userId;
        // Without a panel the offers still go out, but no rows are added.
        if (m_panel)
            m_panel->AddSendRow(record, path);
    }
    CSkinDialog::OnOK();
}
