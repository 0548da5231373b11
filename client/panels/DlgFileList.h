#pragma once
// The document list (dialog 130) of the room's shared documents. The document tree and
// its file service come with the whiteboard's file work; the list keeps its edit right.

#include "client/panels/PanelWindow.h"

class IFileListNotify;

class CDlgFileList : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 130;
    CDlgFileList(DWORD roomId, QWidget* parent);

    void SetNotify(IFileListNotify* notify) { m_pNotify = notify; }
    void SetFileTrsMgr(void* service) { m_pService = service; }
    void EnableEdit(BOOL edit, BOOL refresh);
    void Refresh() { ++m_refreshes; }
    void OpenFileAndUpload() {}

    BOOL CanEdit() const { return m_bEdit; }
    int Refreshes() const { return m_refreshes; }

private:
    DWORD m_roomId;
    IFileListNotify* m_pNotify = nullptr;
    void* m_pService = nullptr;
    BOOL m_bEdit = FALSE;
    int m_refreshes = 0;
};
