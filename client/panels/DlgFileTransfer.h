#pragma once
// The file-transfer window (dialog 381), created hidden. The send and receive tasks come
// with the file-transfer work, which relays its offers and answers through the IFileSend it
// is given; the window keeps one row per offer and answer it is told about, read out and
// checked before they reach it.

#include <string>
#include <vector>

#include "client/panels/PanelWindow.h"
#include "client/room/FileRelay.h"

class IFileSend;
class QListWidget;

class CDlgFileTransfer : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 381;
    struct Entry {
        std::string what;
        WORD user;
        std::string transferId;
    };
    explicit CDlgFileTransfer(QWidget* parent);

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

    const std::vector<Entry>& Entries() const { return m_entries; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Add(const std::string& what, WORD user, const std::string& transferId);
    IFileSend* m_pSend = nullptr;
    QListWidget* m_list;
    std::vector<Entry> m_entries;
};
