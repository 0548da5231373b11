#pragma once
// The recipient choice (dialog 382) that the file-transfer window's send button runs
// modally: the other members with check boxes, greatest name first; OK asks for one file,
// gives the offer a new transfer id, offers the file to the checked members and adds one
// send row per recipient to the window. Nothing is uploaded until someone accepts.

#include <functional>
#include <string>

#include "common/ui/SkinDialog.h"

class CDlgFileTransfer;
class CSkinButton;
class CTransparentStatic;
class IFileSend;
class QCheckBox;
class QListWidget;
class QListWidgetItem;

class CDlgSelectReceiver : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 382;
    static constexpr int kListId = 1116, kSelectAllId = 1107, kCancelId = 1108, kHideId = 1118, kTitleId = 2033;
    static constexpr int kWidth = 302, kHeight = 202;

    // Asks for the file to send: its full path, empty when the user cancels.
    using FileChooser = std::function<std::string(QWidget* parent)>;
    // A test puts its own chooser in place of the system's file dialog; empty restores it.
    static void SetFileChooser(FileChooser chooser);

    CDlgSelectReceiver(CDlgFileTransfer* panel, IFileSend& send, QWidget* parent);
    ~CDlgSelectReceiver() override;

    bool OnInitDialog() override;
    void OnSelectAll();
    // A row unticked after select all ends select all: the offer then goes member by member.
    void OnRowChanged(QListWidgetItem* item);
    void OnOK() override;

    // True when a is listed before b: the greater name, bytes compared unsigned.
    static bool CompareNames(const std::string& a, const std::string& b);

    QListWidget* List() const { return m_list; }
    QCheckBox* SelectAll() const { return m_selectAll; }
    // The transfer id of the offer made by OK (empty before).
    const std::string& TransferId() const { return m_transferId; }

private:
    void FillList();

    CDlgFileTransfer* m_panel;
    IFileSend& m_send;
    bool m_bSelectAll = false;
    std::string m_transferId;
    QListWidget* m_list;
    QCheckBox* m_selectAll;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_hide;
    CTransparentStatic* m_title;
};
