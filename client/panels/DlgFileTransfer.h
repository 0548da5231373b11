#pragma once
// The file-transfer window (dialog 381), created hidden: files offered to this member at
// the top, files this member offered below, one row per file and other member. The
// content travels through the file server with libQuvlF; the offers, answers and the
// signal to start receiving travel as relayed data through the IFileSend it is given.
// Running transfers are polled every 100 ms on the UI thread, so the rows are only ever
// touched there. A name another member offers never leaves the receive folder and never
// replaces a file there (ReceiveFile.h); a file that does not arrive whole (withdrawn,
// stopped, failed, or larger than offered) does not stay there either.

#include <QImage>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "client/panels/PanelWindow.h"
#include "client/room/FileRelay.h"

class CSkinButton;
class CTransparentStatic;
class IFileSend;
class QTreeWidget;
class QTreeWidgetItem;

// One row's record.
struct ST_FILE_TRANS_ITEM {
    char szFileID[37];     // the transfer id (GUID text); every recipient of one offer shares it
    char szUserName[64];   // the other member (UTF-8)
    char szFileName[259];  // receive rows: the name as offered; send rows: the local path
    DWORD dwSize;
    int nTaskID;  // libQuvlF task, 0 = none
    BYTE bState;
    WORD wUserID;  // the other member
};
static_assert(sizeof(ST_FILE_TRANS_ITEM) == 372);

class CDlgFileTransfer : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 381;
    static constexpr int kReceiveListId = 1154, kSendListId = 1152, kTitleId = 2033;
    static constexpr int kAcceptId = 1149, kStopRecvId = 1150, kSendId = 1151, kStopSendId = 1153, kRefuseId = 1155;
    static constexpr int kOpenFolderId = 1108, kHideId = 1118;
    static constexpr int kWidth = 502, kHeight = 402;
    static constexpr int kPollMs = 100;

    // Send row states.
    enum : BYTE {
        kSendEnded = 0,
        kSendOffered = 1,
        kSendRefused = 2,
        kSendUploading = 3,
        kSendStopped = 4,
        kSendWithdrawn = 5
    };
    // Receive row states.
    enum : BYTE {
        kRecvEnded = 0,
        kRecvOffered = 1,
        kRecvWithdrawn = 2,
        kRecvStopped = 3,
        kRecvDownloading = 4,
        kRecvRefused = 5
    };

    explicit CDlgFileTransfer(QWidget* parent);
    // Stops every transfer it started.
    ~CDlgFileTransfer() override;

    // Where this window's offers and answers go.
    void SetFileSend(IFileSend* send) { m_pSend = send; }
    IFileSend* FileSend() const { return m_pSend; }

    // TD_FILE_OFFER forms 0, 1, 2.
    void OnFileOffer(const FileOffer& offer);
    void OnOfferCancelled(const FileOffer& offer);
    void OnStartReceive(const FileOffer& offer);
    // TD_FILE_REPLY answers 0, 1, 2 (transfer id text).
    void OnFileRefused(const char* transferId, WORD sender);
    void OnFileAccepted(const char* transferId, WORD sender);
    void OnFileStopped(const char* transferId, WORD sender);
    void OnUserLeave(WORD userId);

    void UpdateLanguage() override;
    void UpdateSkin() override;

    // The buttons; those acting on a row take the last selected row of their list.
    void OnSendFile();
    void OnStopSend();
    void OnAccept();
    void OnRefuse();
    void OnStopRecv();
    void OnOpenFolder();

    // A row for an offer just made; path: the full local path (item's szFileName may be cut).
    void AddSendRow(const ST_FILE_TRANS_ITEM& item, const std::string& path);

    // One poll of every running transfer: the timer's work.
    void PollTransfers();

    // For tests and screenshots.
    QTreeWidget* ReceiveList() const { return m_receiveList; }
    QTreeWidget* SendList() const { return m_sendList; }
    CSkinButton* Button(int id) const;
    int SendRows() const { return static_cast<int>(m_sendRows.size()); }
    int ReceiveRows() const { return static_cast<int>(m_receiveRows.size()); }
    const ST_FILE_TRANS_ITEM& SendRecord(int row) const { return m_sendRows[row]->rec; }
    const ST_FILE_TRANS_ITEM& ReceiveRecord(int row) const { return m_receiveRows[row]->rec; }
    // Where the row's file is written (empty until accepted).
    const std::string& ReceivePath(int row) const { return m_receiveRows[row]->path; }
    // The status column's text.
    std::string SendStatus(int row) const;
    std::string ReceiveStatus(int row) const;
    // Makes row the only selected one of its list, as a click does.
    void SelectSendRow(int row);
    void SelectReceiveRow(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        ST_FILE_TRANS_ITEM rec{};
        std::string path;       // send rows: the file sent; receive rows: the file written
        std::string shownName;  // receive rows: the name cleaned for the folder
        QTreeWidgetItem* item = nullptr;
        bool accepted = false;   // receive rows
        bool startSent = false;  // send rows
    };

    static void SetText(Row& row, const std::string& key);
    static void SetPercent(Row& row, const std::string& key, int percent);
    Row* FindSendRow(const char* transferId, WORD sender);
    Row* FindReceiveRow(const std::string& transferId, WORD sender);
    std::string SenderName(WORD sender) const;
    // Whether a send row other than row holds task.
    bool TaskShared(const Row& row, int task) const;
    void ReleaseUpload(Row& row);
    void StartUpload(Row& row);
    // The send row ends with the text of key; its receiver is told the offer is withdrawn.
    void EndSend(Row& row, const std::string& key);
    void StartDownload(Row& row);
    void PollSend(Row& row);
    void PollReceive(Row& row);
    // Ends a receive row; a row that did not end received loses its file.
    void EndReceive(Row& row, const std::string& key);
    // Whether the row's file is being fetched or waits for the sender's start.
    static bool Receiving(const Row& row);
    // Removes what arrived of the row's file.
    static void DropReceiveFile(Row& row);
    static Row* LastSelected(const std::vector<std::unique_ptr<Row>>& rows);
    void UpdateSendButtons();
    void UpdateReceiveButtons();
    void SetReceiveButtons(bool accept, bool stop);
    void EnsurePolling();
    void SetTexts();

    IFileSend* m_pSend = nullptr;
    QTreeWidget* m_receiveList;
    QTreeWidget* m_sendList;
    CTransparentStatic* m_title;
    CSkinButton* m_accept;
    CSkinButton* m_refuse;
    CSkinButton* m_stopRecv;
    CSkinButton* m_openFolder;
    CSkinButton* m_send;
    CSkinButton* m_stopSend;
    CSkinButton* m_hide;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    std::vector<std::unique_ptr<Row>> m_sendRows;
    std::vector<std::unique_ptr<Row>> m_receiveRows;
    QTimer m_poll;
    QImage m_frame[6];  // the skin's frame
};
