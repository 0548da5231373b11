#pragma once
// The document list (dialog 130): the room's shared folder on the whiteboard server as a
// tree, in the main window's shared-file tab.

#include <QImage>

#include "client/panels/PanelWindow.h"

class CDocTreeCtrl;
class IFileListNotify;
class IFileTrsMgr;

class CDlgFileList : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 130;
    CDlgFileList(DWORD roomId, QWidget* parent);

    void SetNotify(IFileListNotify* notify);
    void SetFileTrsMgr(IFileTrsMgr* service);
    void EnableEdit(BOOL edit, BOOL refresh);
    void Refresh();
    // "Open File...": the chosen document is uploaded into the shared folder.
    void OpenFileAndUpload();
    void UpdateLanguage() override;
    void UpdateSkin() override;

    BOOL CanEdit() const;
    CDocTreeCtrl* Tree() const { return m_tree; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadBitmaps();

    DWORD m_roomId;
    CDocTreeCtrl* m_tree;
    QImage m_treeBitmap, m_topEdge, m_bottomEdge;
    bool m_scrollBarsAttached = false;
};
