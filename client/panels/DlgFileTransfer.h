#pragma once
// The file-transfer window (dialog 381), created hidden. The send and receive tasks come
// with the file-transfer work; the window keeps one row per offer and answer it is told
// about. Bodies reach it already checked for their length.

#include <string>
#include <vector>

#include "client/panels/PanelWindow.h"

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

    // TD_FILE_OFFER forms 0, 1, 2 (whole bodies).
    void OnFileOffer(const BYTE* body, WORD sender);
    void OnOfferCancelled(const BYTE* body, WORD sender);
    void OnStartReceive(const BYTE* body, WORD sender);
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
    QListWidget* m_list;
    std::vector<Entry> m_entries;
};
