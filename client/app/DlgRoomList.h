#pragma once
// The room list (108): the rooms the server offered, one row each (name, capacity,
// present), for the user to pick one. Back returns to the login dialog, Next enters the
// chosen room; Next without a chosen row says so and keeps the list open.

#include <vector>

#include "common/ui/BitmapDialog.h"
#include "confmgr/ConfProtocol.h"

class CSkinButton;
class CTransparentStatic;
class QTableWidget;

class CDlgRoomList : public CBitmapDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 108;
    enum : int { IDC_BACK = 1000, IDC_NEXT = 1001, IDC_TITLE = 1098, IDC_LIST = 1014 };
    enum Result : int { ResultCancel = 0, ResultBack = 1, ResultNext = 2 };

    explicit CDlgRoomList(QWidget* parent = nullptr);

    // Fills the list from rooms (called before each run).
    void SetRooms(std::vector<ST_CONF_LIST_ITEM> rooms);
    void FreeRooms();
    const std::vector<ST_CONF_LIST_ITEM>& Rooms() const { return m_rooms; }

    void OnBack();
    void OnNext();
    void OnCancel();
    void reject() override { OnCancel(); }

    int Result() const { return m_nResult; }
    DWORD ChosenConfId() const { return m_dwConfID; }
    QTableWidget* List() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void FillList();

    CSkinButton* m_back;
    CSkinButton* m_next;
    CSkinButton* m_cancel;
    CTransparentStatic* m_title;
    QTableWidget* m_list;
    int m_nResult = ResultCancel;
    std::vector<ST_CONF_LIST_ITEM> m_rooms;
    DWORD m_dwConfID = 0;
};
