/*
 * Runs the file-transfer dialog: a list of incoming offers and a list of outgoing ones, where each
 * row pairs a transfer record with its list item. Offers, replies and stop notices from other
 * members come in through the handlers, and the buttons drive accept, refuse, stop and send. The
 * send service carries the messages and supplies member names, the file server, its password and
 * the receive folder. Uploads and downloads run as library tasks whose ids sit in the records. A
 * timer polls each running task and stops itself once none is left. Rows are found by transfer id
 * together with the member's name.
 */
#include "client/panels/DlgFileTransfer.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "client/room/GuidText.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/DlgSelectReceiver.h"
#include "client/panels/IFileSend.h"
#include "client/panels/ReceiveFile.h"
#include "client/panels/WideSkinButton.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinFrame.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "filetransfer/QuvlF.h"
#include "platform/Paths.h"

namespace {

// Column indexes shared by both lists. The member column shows the sender in the receive list and
// the receiver in the send list.
enum Column { kColumnName = 0, kColumnMember = 1, kColumnSize = 2, kColumnStatus = 3 };

template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    // strnlen stops at N, so a field with no NUL still gives at most N characters.
    return std::string(field, strnlen(field, N));
}

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

std::string SizeText(DWORD size)
{
    // Counts whole thousands of bytes, rounded down: 1,499 bytes shows as "1 k" and 999 bytes as
    // "0 k".
    return std::to_string(size / 1000) + " k";
}

// The library reports 1 for a file whose size it does not know yet.
int ShownPercent(int percent)
{
    // Only the value 1 changes, to 0; every other value is shown as reported.
    return percent == 1 ? 0 : percent;
}

// Parses the text id into a GUID and copies its 16 bytes as the library's file id. It returns
// false for text that does not parse, and the callers then start no task.
bool FileIdBytes(const char* transferId, BYTE (&id)[16])
{
    GUID guid{};
    if (!StringToGuid(transferId, &guid))
        return false;
    static_assert(sizeof(guid) == sizeof(id));
    std::memcpy(id, &guid, sizeof(id));
    return true;
}

QTreeWidget* MakeList(QWidget* parent, int id)
{
    // A flat, four-column list with whole-row, multi-row selection. The buttons act on the
    // selected row that was added last (LastSelected).
    auto* list = new QTreeWidget(parent);
    SetCtrlId(list, id);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setColumnCount(4);
    list->setFont(g_fontUI);
    list->header()->setFont(g_fontUI);
    list->header()->setSectionsMovable(false);
    // The widths add up to 480, which fits inside the 484-pixel lists placed by the constructor.
    const int widths[] = {100, 80, 80, 220};
    for (int c = 0; c < 4; ++c)
        list->setColumnWidth(c, widths[c]);
    return list;
}

void Headers(QTreeWidget* list, const char* memberKey)
{
    list->setHeaderLabels({Lang("IDS_LSTFILENAME"), Lang(memberKey), Lang("IDS_LSTFILESIZE"), Lang("IDS_LSTFILEST")});
    for (int c = kColumnMember; c <= kColumnStatus; ++c)
        list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
}

}  // namespace

CDlgFileTransfer::CDlgFileTransfer(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_title->SetBoldFont();
    m_title->SetLeftAlign();
    m_title->SetTextColor(0xFFFFFF);
    m_receiveList = MakeList(this, kReceiveListId);
    m_sendList = MakeList(this, kSendListId);
    // Makes a plain skin button unless one is passed in, then gives it the common id, font, faces
    // and text colours.
    auto button = [this](int id, int x, int y, int w, int h, CSkinButton* b = nullptr) {
        if (b == nullptr)
            b = new CSkinButton(false, this);
        SetCtrlId(b, id);
        b->setFont(g_fontUI);
        b->SetDrawCaption(true);
        b->SetBitmaps(119, 116, 118, 117);
        // After the faces, which size a button to themselves.
        b->setGeometry(x, y, w, h);
        b->SetTextColors(0x000000, 0x000000, 0x000000, 0xC0C0C0);
        return b;
    };
    m_accept = button(kAcceptId, 8, 32, 55, 22);
    m_refuse = button(kRefuseId, 65, 32, 55, 22);
    m_stopRecv = button(kStopRecvId, 122, 32, 55, 22);
    // The skin has no faces of the open-folder button's width: the text faces stretch.
    m_openFolder = button(kOpenFolderId, 180, 32, 99, 22, new CWideSkinButton(this));
    m_send = button(kSendId, 8, 200, 55, 22);
    m_stopSend = button(kStopSendId, 65, 200, 55, 22);
    m_ok = button(IDOK, 429, 370, 55, 22);
    // The cancel button is created but kept hidden; like OK, it only hides the dialog.
    m_cancel = button(IDCANCEL, 0, 0, 55, 22);
    m_cancel->hide();
    m_hide = button(kHideId, 473, 4, 20, 20);
    // The hide button swaps to its own faces and shows no caption.
    m_hide->SetBitmaps(120, 122, 121, 120);
    m_hide->SetDrawCaption(false);
    m_title->setGeometry(10, 5, 150, 20);
    m_receiveList->setGeometry(8, 55, 484, 140);
    m_sendList->setGeometry(8, 223, 484, 140);
    LoadSkinFrame(m_frame);
    resize(kWidth, kHeight);
    // Round corners of radius 7. resizeEvent rebuilds the mask for each new size.
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    SetTexts();
    // These start disabled; selection changes enable them according to the selected row's state.
    for (CSkinButton* b : {m_accept, m_refuse, m_stopRecv, m_stopSend})
        b->setEnabled(false);

    connect(m_accept, &QAbstractButton::clicked, this, [this] { OnAccept(); });
    connect(m_refuse, &QAbstractButton::clicked, this, [this] { OnRefuse(); });
    connect(m_stopRecv, &QAbstractButton::clicked, this, [this] { OnStopRecv(); });
    connect(m_openFolder, &QAbstractButton::clicked, this, [this] { OnOpenFolder(); });
    connect(m_send, &QAbstractButton::clicked, this, [this] { OnSendFile(); });
    connect(m_stopSend, &QAbstractButton::clicked, this, [this] { OnStopSend(); });
    // These only hide the dialog. The timer and the running tasks keep going.
    for (CSkinButton* b : {m_hide, m_ok, m_cancel})
        connect(b, &QAbstractButton::clicked, this, [this] { hide(); });
    connect(m_sendList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSendButtons(); });
    connect(m_receiveList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateReceiveButtons(); });
    // Only set up here. EnsurePolling starts the timer when a task begins.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { PollTransfers(); });
}

CDlgFileTransfer::~CDlgFileTransfer()
{
    // The timer stops first so that no poll runs while the rows are torn down.
    m_poll.stop();
    // Several send rows can share one upload task (StartUpload), so each task is stopped once:
    // rows with tasks 7, 7 and 9 stop 7 and 9.
    std::vector<int> stopped;
    for (const auto& row : m_sendRows) {
        const int task = row->rec.nTaskID;
        if (task != 0 && std::find(stopped.begin(), stopped.end(), task) == stopped.end()) {
            QuvlF_StopSend(task);
            stopped.push_back(task);
        }
    }
    for (const auto& row : m_receiveRows) {
        if (row->rec.nTaskID != 0)
            QuvlF_StopRec(row->rec.nTaskID);
        // A file that never arrived whole is of no use: a later offer lands under a new name.
        if (Receiving(*row))
            DropReceiveFile(*row);
    }
}

void CDlgFileTransfer::resizeEvent(QResizeEvent*)
{
    setMask(RoundRectRegion(width(), height(), 7, 7));
}

void CDlgFileTransfer::paintEvent(QPaintEvent* event)
{
    // Drawn as the skinned dialogs are: the white title and the hide button sit on the
    // skin's title band.
    if (m_frame[1].isNull())
        return CPanelWindow::paintEvent(event);
    QPainter painter(this);
    PaintSkinFrame(painter, m_frame, width(), height());
}

void CDlgFileTransfer::SetTexts()
{
    m_title->setText(Lang("IDS_FMTITLE"));
    m_accept->setText(Lang("IDS_BTNACCETP"));
    m_refuse->setText(Lang("IDS_BTNREFUSE"));
    m_stopRecv->setText(Lang("IDS_BTNSTOP"));
    m_stopSend->setText(Lang("IDS_BTNSTOP"));
    m_openFolder->setText(Lang("IDS_BTNOPENDIR"));
    m_send->setText(Lang("IDS_BTNSEND"));
    m_ok->setText(Lang("IDS_HIDE"));
    m_cancel->setText(Lang("IDS_POPCANCEL"));
    Headers(m_receiveList, "IDS_LSTSENDER");
    Headers(m_sendList, "IDS_LSTRECEIVER");
}

void CDlgFileTransfer::UpdateLanguage()
{
    SetTexts();
    update();
}

void CDlgFileTransfer::UpdateSkin()
{
    for (CSkinButton* b : {m_accept, m_refuse, m_stopRecv, m_openFolder, m_send, m_stopSend, m_hide, m_ok, m_cancel})
        b->LoadBitmaps();
    LoadSkinFrame(m_frame);
    update();
}

CSkinButton* CDlgFileTransfer::Button(int id) const
{
    // Looks the child up by control id; qobject_cast returns null when that child is not a
    // CSkinButton.
    return qobject_cast<CSkinButton*>(GetDlgItem(const_cast<CDlgFileTransfer*>(this), id));
}

// ------------------------------------------------------------------------- rows

void CDlgFileTransfer::SetText(Row& row, const std::string& key)
{
    row.item->setText(kColumnStatus, QString::fromStdString(LoadLangString(key)));
}

void CDlgFileTransfer::SetPercent(Row& row, const std::string& key, int percent)
{
    row.item->setText(kColumnStatus, QString::fromStdString(FormatLangInts(LoadLangString(key), {percent})));
}

std::string CDlgFileTransfer::SendStatus(int row) const
{
    // row is an index into the rows in the order they were added.
    return m_sendRows[row]->item->text(kColumnStatus).toStdString();
}

std::string CDlgFileTransfer::ReceiveStatus(int row) const
{
    return m_receiveRows[row]->item->text(kColumnStatus).toStdString();
}

std::string CDlgFileTransfer::SenderName(WORD sender) const
{
    // Clears the two low bits, so ids 0x104 to 0x107 all ask for the name of 0x104. Without a send
    // service the name is empty.
    return m_pSend ? m_pSend->MemberName(static_cast<WORD>(sender & ~3u)) : std::string();
}

CDlgFileTransfer::Row* CDlgFileTransfer::FindSendRow(const char* transferId, WORD sender)
{
    // The id and the name are matched together because one offer sent to several members makes
    // several rows with the same id. An unknown member or a null id finds no row.
    const std::string name = SenderName(sender);
    if (name.empty() || transferId == nullptr)
        return nullptr;
    for (const auto& row : m_sendRows)
        if (FieldText(row->rec.szFileID) == transferId && FieldText(row->rec.szUserName) == name)
            return row.get();
    return nullptr;
}

CDlgFileTransfer::Row* CDlgFileTransfer::FindReceiveRow(const std::string& transferId, WORD sender)
{
    const std::string name = SenderName(sender);
    if (name.empty())
        return nullptr;
    for (const auto& row : m_receiveRows)
        if (FieldText(row->rec.szFileID) == transferId && FieldText(row->rec.szUserName) == name)
            return row.get();
    return nullptr;
}

CDlgFileTransfer::Row* CDlgFileTransfer::LastSelected(const std::vector<std::unique_ptr<Row>>& rows)
{
    // Walks from the end, so among several selected rows the one added last is picked.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if ((*it)->item->isSelected())
            return it->get();
    return nullptr;
}

void CDlgFileTransfer::SelectSendRow(int row)
{
    // Other selections are cleared so that the buttons follow this one row alone.
    m_sendList->clearSelection();
    m_sendList->setCurrentItem(m_sendRows[row]->item);
    m_sendRows[row]->item->setSelected(true);
}

void CDlgFileTransfer::SelectReceiveRow(int row)
{
    m_receiveList->clearSelection();
    m_receiveList->setCurrentItem(m_receiveRows[row]->item);
    m_receiveRows[row]->item->setSelected(true);
}

void CDlgFileTransfer::UpdateSendButtons()
{
    const Row* row = LastSelected(m_sendRows);
    m_stopSend->setEnabled(row != nullptr && (row->rec.bState == kSendOffered || row->rec.bState == kSendUploading));
}

void CDlgFileTransfer::UpdateReceiveButtons()
{
    const Row* row = LastSelected(m_receiveRows);
    // No selection counts as ended, which disables all three receive buttons.
    const BYTE state = row ? row->rec.bState : BYTE(kRecvEnded);
    const bool offered = row != nullptr && state == kRecvOffered && !row->accepted;
    // Accept and refuse are for an offer not yet accepted. Stop is for an accepted offer that
    // still waits for the sender's start, or for a running download.
    SetReceiveButtons(offered,
                      row != nullptr && (state == kRecvDownloading || (state == kRecvOffered && row->accepted)));
}

void CDlgFileTransfer::SetReceiveButtons(bool accept, bool stop)
{
    m_accept->setEnabled(accept);
    m_refuse->setEnabled(accept);
    m_stopRecv->setEnabled(stop);
}

void CDlgFileTransfer::EnsurePolling()
{
    // Started only when idle, because start() on a running QTimer would restart its interval.
    if (!m_poll.isActive())
        m_poll.start();
}

// ------------------------------------------------------------------------- sending

void CDlgFileTransfer::OnSendFile()
{
    if (m_pSend == nullptr)
        return;
    CDlgSelectReceiver dialog(this, *m_pSend, this);
    dialog.DoModal();
}

void CDlgFileTransfer::AddSendRow(const ST_FILE_TRANS_ITEM& item, const std::string& path)
{
    auto row = std::make_unique<Row>();
    row->rec = item;
    // Task 0 until the receiver accepts; OnFileAccepted then starts or shares the upload.
    row->rec.nTaskID = 0;
    row->path = path;
    // The name column shows only the part after the last / or \, so C:\docs\a.txt shows as a.txt.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    row->item = new QTreeWidgetItem(m_sendList);
    row->item->setText(kColumnName, QString::fromStdString(name));
    row->item->setText(kColumnMember, QString::fromStdString(FieldText(item.szUserName)));
    row->item->setText(kColumnSize, QString::fromStdString(SizeText(item.dwSize)));
    for (int c = kColumnMember; c <= kColumnStatus; ++c)
        row->item->setTextAlignment(c, Qt::AlignCenter);
    SetText(*row, "IDS_MES82");
    m_sendRows.push_back(std::move(row));
}

bool CDlgFileTransfer::TaskShared(const Row& row, int task) const
{
    // Task 0 means no task, which never counts as shared.
    if (task == 0)
        return false;
    for (const auto& other : m_sendRows)
        if (other.get() != &row && other->rec.nTaskID == task)
            return true;
    return false;
}

void CDlgFileTransfer::ReleaseUpload(Row& row)
{
    // The library task is stopped only when no other row still uses it; otherwise this row just
    // lets go, and the other recipients of that upload carry on.
    if (row.rec.nTaskID != 0 && !TaskShared(row, row.rec.nTaskID))
        QuvlF_StopSend(row.rec.nTaskID);
    row.rec.nTaskID = 0;
}

void CDlgFileTransfer::StartUpload(Row& row)
{
    // One upload serves every recipient of an offer.
    for (const auto& other : m_sendRows)
        if (other.get() != &row && other->rec.nTaskID != 0 &&
            std::strncmp(other->rec.szFileID, row.rec.szFileID, sizeof(row.rec.szFileID)) == 0) {
            row.rec.nTaskID = other->rec.nTaskID;
            break;
        }
    std::string address;
    WORD port = 0;
    BYTE id[16];
    // The server is asked for even when a task was borrowed, because its answer also picks the
    // failure text below.
    const bool server = m_pSend->FileServer(&address, &port);
    // A new task starts only if none was borrowed, the server is known and the id parses. If any
    // of these fails, the task stays 0.
    if (row.rec.nTaskID == 0 && server && FileIdBytes(row.rec.szFileID, id)) {
        const char* files[] = {row.path.c_str()};
        row.rec.nTaskID = QuvlF_SendFile(0, id, m_pSend->FilePassword(), files, address.c_str(), port, 1, FALSE);
    }
    WriteTrace("CDlgFileTransfer: upload of %s for %s, task %d\n", row.path.c_str(), row.rec.szUserName,
               row.rec.nTaskID);
    // With task 0, a known server ends the row with IDS_FILENOTSENT and an unknown one with
    // IDS_MES80.
    if (row.rec.nTaskID == 0)
        return EndSend(row, server ? "IDS_FILENOTSENT" : "IDS_MES80");
    SetText(row, "IDS_MES69");
    EnsurePolling();
}

void CDlgFileTransfer::EndSend(Row& row, const std::string& key)
{
    SetText(row, key);
    // Released before the state changes, so a task shared with other recipients keeps running for
    // them.
    ReleaseUpload(row);
    row.rec.bState = kSendEnded;
    // The receiver would wait for the file for ever: the offer is withdrawn, his row ends.
    if (m_pSend)
        m_pSend->SendFileOffer(row.rec.wUserID, row.rec.szFileID, "", 0, 1);
    UpdateSendButtons();
}

void CDlgFileTransfer::OnFileAccepted(const char* transferId, WORD sender)
{
    Row* row = FindSendRow(transferId, sender);
    // Only a row still in the offered state starts an upload, so a repeated or late acceptance is
    // ignored.
    if (row == nullptr || row->rec.bState != kSendOffered || m_pSend == nullptr)
        return;
    row->rec.bState = kSendUploading;
    StartUpload(*row);
    UpdateSendButtons();
}

void CDlgFileTransfer::OnFileRefused(const char* transferId, WORD sender)
{
    Row* row = FindSendRow(transferId, sender);
    // A refusal counts only for a row still offered; the row's text and state are otherwise kept.
    if (row == nullptr || row->rec.bState != kSendOffered)
        return;
    row->rec.bState = kSendRefused;
    SetText(*row, "IDS_MES67");
    UpdateSendButtons();
}

void CDlgFileTransfer::OnFileStopped(const char* transferId, WORD sender)
{
    Row* row = FindSendRow(transferId, sender);
    if (row == nullptr)
        return;
    // The row lets go of its task in any state, but only an upload in progress is relabelled as
    // stopped.
    ReleaseUpload(*row);
    if (row->rec.bState == kSendUploading) {
        row->rec.bState = kSendStopped;
        SetText(*row, "IDS_MES68");
    }
    UpdateSendButtons();
}

void CDlgFileTransfer::OnStopSend()
{
    Row* row = LastSelected(m_sendRows);
    if (row == nullptr)
        return;
    SetText(*row, "IDS_MES70");
    // A withdrawn row is no longer polled, and UpdateSendButtons never enables stop for it again.
    row->rec.bState = kSendWithdrawn;
    if (m_pSend)
        m_pSend->SendFileOffer(row->rec.wUserID, row->rec.szFileID, "", 0, 1);
    ReleaseUpload(*row);
    m_stopSend->setEnabled(false);
}

void CDlgFileTransfer::PollSend(Row& row)
{
    int index = 0, percent = 0, done = 0;
    const int result = QuvlF_GetSendState(row.rec.nTaskID, &index, &percent, &done);
    // A failed connection ends the row with IDS_MES80, and a result of 0 ends it with the existing
    // explanation below.
    if (result == static_cast<int>(FTP_STATUS_CONNECTFAILED))
        return EndSend(row, "IDS_MES80");
    // The task ended without the file: it could not be read, or the server refused it.
    if (result == 0)
        return EndSend(row, "IDS_FILENOTSENT");
    // The transfer counts as finished only when the result is 1 and done is 1 together.
    const bool finished = result == 1 && done == 1;
    // The receiver starts fetching while the upload runs: the file server hands out what
    // it holds and the rest as it arrives.
    if (!row.startSent && (ShownPercent(percent) > 1 || finished) && m_pSend) {
        m_pSend->SendFileOffer(row.rec.wUserID, row.rec.szFileID, "", 0, 2);
        row.startSent = true;
    }
    if (finished) {
        SetText(row, "IDS_MES77");
        ReleaseUpload(row);
        row.rec.bState = kSendEnded;
        UpdateSendButtons();
        return;
    }
    SetPercent(row, "IDS_MES76", ShownPercent(percent));
}

void CDlgFileTransfer::OnUserLeave(WORD userId)
{
    for (const auto& row : m_sendRows) {
        // Only rows to this member that are still offered or uploading end; finished, refused or
        // stopped rows keep their text.
        if (row->rec.wUserID != userId || (row->rec.bState != kSendOffered && row->rec.bState != kSendUploading))
            continue;
        SetText(*row, "IDS_MES79");
        ReleaseUpload(*row);
        row->rec.bState = kSendEnded;
    }
    // What he offered and nobody started to fetch yet will never start.
    for (const auto& row : m_receiveRows) {
        if (row->rec.wUserID != userId || row->rec.bState != kRecvOffered)
            continue;
        row->rec.bState = kRecvWithdrawn;
        SetText(*row, "IDS_MES66");
        DropReceiveFile(*row);
    }
    UpdateSendButtons();
    UpdateReceiveButtons();
}

// ------------------------------------------------------------------------- receiving

void CDlgFileTransfer::OnFileOffer(const FileOffer& offer)
{
    const std::string name = SenderName(offer.sender);
    // An offer whose sender has no name is dropped, because every later reply and notice finds its
    // row by that name.
    if (name.empty()) {
        WriteTrace("CDlgFileTransfer: offer from %d, who is not in the room, ignored\n", offer.sender);
        return;
    }
    auto row = std::make_unique<Row>();
    CopyField(row->rec.szFileID, offer.transferId);
    CopyField(row->rec.szUserName, name);
    CopyField(row->rec.szFileName, offer.name);
    row->rec.dwSize = offer.size;
    row->rec.bState = kRecvOffered;
    row->rec.wUserID = offer.sender;
    // The name cleaned for display is what the row shows and what the file is saved under; the
    // record keeps the name as offered.
    row->shownName = CleanReceiveName(offer.name);
    row->item = new QTreeWidgetItem(m_receiveList);
    row->item->setText(kColumnName, QString::fromStdString(row->shownName));
    row->item->setText(kColumnMember, QString::fromStdString(name));
    row->item->setText(kColumnSize, QString::fromStdString(SizeText(offer.size)));
    for (int c = kColumnMember; c <= kColumnStatus; ++c)
        row->item->setTextAlignment(c, Qt::AlignCenter);
    SetText(*row, "IDS_MES65");
    QTreeWidgetItem* item = row->item;
    m_receiveRows.push_back(std::move(row));
    // The new row is selected, scrolled into view and focused, and accept and refuse are enabled
    // for it directly.
    SelectReceiveRow(ReceiveRows() - 1);
    m_receiveList->scrollToItem(item);
    m_receiveList->setFocus();
    SetReceiveButtons(true, false);
}

void CDlgFileTransfer::OnAccept()
{
    Row* row = LastSelected(m_receiveRows);
    // Only an offer that is still open, not yet accepted and without a task can be accepted.
    if (row == nullptr || row->rec.nTaskID != 0 || row->accepted || row->rec.bState != kRecvOffered ||
        m_pSend == nullptr)
        return;
    // The folder and the room for the file come first, so that an acceptance is never
    // answered for a file that cannot be written.
    const std::string folder = m_pSend->ReceiveFolder();
    if (!qv::IsDirectory(folder) && !qv::MakeDirs(folder)) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES47"), 0, this);
        return;
    }
    if (!HasRoomFor(folder, row->rec.dwSize)) {
        WriteTrace("CDlgFileTransfer: %u bytes do not fit into %s, refused\n", row->rec.dwSize, folder.c_str());
        // Refusing through OnRefuse acts on the same selected row and sends the refusal to the
        // sender.
        OnRefuse();
        return;
    }
    row->path = ReserveReceiveFile(folder, row->shownName);
    // An empty path counts as a failure and gets the same message as a folder that cannot be made.
    if (row->path.empty()) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES47"), 0, this);
        return;
    }
    const std::size_t slash = row->path.rfind('/');
    // The name column switches to the name actually reserved in the folder.
    row->item->setText(kColumnName, QString::fromStdString(row->path.substr(slash + 1)));
    row->accepted = true;
    SetText(*row, "IDS_MES71");
    // Reply 1 accepts. The download starts only when the sender's start notice reaches
    // OnStartReceive.
    m_pSend->SendFileReply(row->rec.wUserID, row->rec.szFileID, 1);
    SetPercent(*row, "IDS_MES74", 0);
    SetReceiveButtons(false, true);
}

void CDlgFileTransfer::OnRefuse()
{
    Row* row = LastSelected(m_receiveRows);
    if (row == nullptr)
        return;
    row->rec.bState = kRecvRefused;
    // A refusal reply is sent only while no task exists; with a task, the row is only marked
    // refused.
    if (row->rec.nTaskID == 0) {
        SetText(*row, "IDS_MES72");
        if (m_pSend)
            m_pSend->SendFileReply(row->rec.wUserID, row->rec.szFileID, 0);
    }
    SetReceiveButtons(false, false);
}

void CDlgFileTransfer::OnOfferCancelled(const FileOffer& offer)
{
    Row* row = FindReceiveRow(offer.transferId, offer.sender);
    // A file already received, refused or stopped stays as it is.
    if (row == nullptr || (row->rec.bState != kRecvOffered && row->rec.bState != kRecvDownloading))
        return;
    SetText(*row, "IDS_MES66");
    row->rec.bState = kRecvWithdrawn;
    // The task is stopped and cleared so that no later call stops it again.
    if (row->rec.nTaskID != 0) {
        QuvlF_StopRec(row->rec.nTaskID);
        row->rec.nTaskID = 0;
    }
    DropReceiveFile(*row);
    UpdateReceiveButtons();
}

void CDlgFileTransfer::StartDownload(Row& row)
{
    std::string address;
    WORD port = 0;
    BYTE id[16];
    const bool server = m_pSend->FileServer(&address, &port);
    // No task starts when the server is unknown or the id does not parse. The row still becomes
    // downloading and then ends at once below.
    if (server && FileIdBytes(row.rec.szFileID, id)) {
        const char* files[] = {row.path.c_str()};
        // The free space was checked for the size offered: nothing larger is fetched.
        row.rec.nTaskID = QuvlF_RecFileLimited(0, id, m_pSend->FilePassword(), files, address.c_str(), port, 1, FALSE,
                                               row.rec.wUserID, row.rec.dwSize);
    }
    WriteTrace("CDlgFileTransfer: download into %s, task %d\n", row.path.c_str(), row.rec.nTaskID);
    row.rec.bState = kRecvDownloading;
    // With task 0, a known server ends the row with IDS_MES81 and an unknown one with IDS_MES80.
    if (row.rec.nTaskID == 0)
        return EndReceive(row, server ? "IDS_MES81" : "IDS_MES80");
    EnsurePolling();
}

void CDlgFileTransfer::OnStartReceive(const FileOffer& offer)
{
    Row* row = FindReceiveRow(offer.transferId, offer.sender);
    // Only a file this member accepted is fetched, and only once.
    if (row == nullptr || !row->accepted || row->rec.bState != kRecvOffered || row->rec.nTaskID != 0 ||
        m_pSend == nullptr)
        return;
    StartDownload(*row);
    UpdateReceiveButtons();
}

bool CDlgFileTransfer::Receiving(const Row& row)
{
    // Accepted but not started, or downloading: the states in which the reserved file may be
    // incomplete.
    return (row.rec.bState == kRecvOffered && row.accepted) || row.rec.bState == kRecvDownloading;
}

void CDlgFileTransfer::DropReceiveFile(Row& row)
{
    if (row.path.empty())
        return;
    // A failed unlink is not reported; only a removal is traced.
    if (unlink(row.path.c_str()) == 0)
        WriteTrace("CDlgFileTransfer: %s removed, it did not arrive whole\n", row.path.c_str());
    // The name is free again; another row may take it and must keep its file.
    row.path.clear();
}

void CDlgFileTransfer::EndReceive(Row& row, const std::string& key)
{
    SetText(row, key);
    if (row.rec.nTaskID != 0)
        QuvlF_StopRec(row.rec.nTaskID);
    row.rec.nTaskID = 0;
    row.rec.bState = kRecvEnded;
    // Every key except IDS_MES75, the finished one, also deletes the incomplete file.
    if (key != "IDS_MES75")
        DropReceiveFile(row);
    SetReceiveButtons(false, false);
}

void CDlgFileTransfer::PollReceive(Row& row)
{
    int index = 0, percent = 0, done = 0;
    const int result = QuvlF_GetRecState(row.rec.nTaskID, &index, &percent, &done);
    // A failed connection ends the row with IDS_MES80, and a result of 0 ends it with IDS_MES81.
    if (result == static_cast<int>(FTP_STATUS_CONNECTFAILED))
        return EndReceive(row, "IDS_MES80");
    if (result == 0)
        return EndReceive(row, "IDS_MES81");
    if (result == static_cast<int>(FTP_STATUS_TOOLARGE)) {
        // More than was offered: the sender learns that it was stopped, as from the button.
        WriteTrace("CDlgFileTransfer: %s is larger than the %u bytes offered, stopped\n", row.path.c_str(),
                   row.rec.dwSize);
        if (m_pSend)
            m_pSend->SendFileReply(row.rec.wUserID, row.rec.szFileID, 2);
        return EndReceive(row, "IDS_FILETOOLARGE");
    }
    // The percent is set first; when the task has finished, the final text below replaces it.
    SetPercent(row, "IDS_MES74", ShownPercent(percent));
    if (result == 1 && done == 1)
        EndReceive(row, "IDS_MES75");
}

void CDlgFileTransfer::OnStopRecv()
{
    Row* row = LastSelected(m_receiveRows);
    if (row == nullptr)
        return;
    // Read before the state becomes stopped, because Receiving depends on that state.
    const bool receiving = Receiving(*row);
    row->rec.bState = kRecvStopped;
    // The stop reply and the file removal happen only for an accepted or running transfer.
    // Stopping a plain offer only marks it stopped and sends nothing.
    if (row->rec.nTaskID != 0 || receiving) {
        if (m_pSend)
            m_pSend->SendFileReply(row->rec.wUserID, row->rec.szFileID, 2);
        if (row->rec.nTaskID != 0)
            QuvlF_StopRec(row->rec.nTaskID);
        row->rec.nTaskID = 0;
        SetText(*row, "IDS_MES73");
        DropReceiveFile(*row);
    }
    SetReceiveButtons(false, false);
}

void CDlgFileTransfer::OnOpenFolder()
{
    if (m_pSend == nullptr)
        return;
    // Opened by the desktop, never through a shell.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_pSend->ReceiveFolder())));
}

void CDlgFileTransfer::PollTransfers()
{
    bool running = false;
    // Only uploading and downloading rows are polled. running records whether any of them is still
    // going after its poll.
    for (const auto& row : m_sendRows)
        if (row->rec.bState == kSendUploading) {
            PollSend(*row);
            running = running || row->rec.bState == kSendUploading;
        }
    for (const auto& row : m_receiveRows)
        if (row->rec.bState == kRecvDownloading) {
            PollReceive(*row);
            running = running || row->rec.bState == kRecvDownloading;
        }
    // The timer stops once a round leaves nothing running; EnsurePolling starts it again for the
    // next task.
    if (!running)
        m_poll.stop();
}
