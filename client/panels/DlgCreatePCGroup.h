#pragma once
// The create-private-chat-group dialog (421): the chair ticks two to eight of the members
// who are in no group; OK puts them into one new group and closes, any other count says
// so and keeps the dialog open. Cancel and the close button change nothing. Modal, UI
// thread only.

#include "common/ui/SkinDialog.h"

class CPCGroupList;
class CSkinButton;
class CTransparentStatic;
class IPCGroupHost;

class CDlgCreatePCGroup : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 421;
    static constexpr int kListId = 1184, kCloseId = 1023, kTitleId = 1186, kPromptId = 1187;
    static constexpr int kWidth = 300, kHeight = 350;

    CDlgCreatePCGroup(IPCGroupHost& host, QWidget* parent = nullptr);
    ~CDlgCreatePCGroup() override;

    bool OnInitDialog() override;
    void OnOK() override;

    CPCGroupList* List() const { return m_list; }
    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CSkinButton* CloseButton() const { return m_close; }

private:
    IPCGroupHost& m_host;
    CPCGroupList* m_list;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_title;
    CTransparentStatic* m_prompt;
};
