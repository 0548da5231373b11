#pragma once
// The shared folder as a tree: folders and documents of the meeting's whiteboard server,
// with a context menu and drag and drop between folders. Every change is a request to the
// page-file service; the tree itself changes only on the service's answers. UI thread;
// answers arriving on another thread are carried over to it.

#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "client/panels/DocFolderList.h"
#include "whiteboard/IFileTrsNotify.h"

class IFileListNotify;
class IFileTrsMgr;
class QMenu;

class CDocTreeCtrl : public QTreeWidget, public IFileTrsNotify {
    Q_OBJECT
public:
    enum Command {
        kNewFolder = 32802,
        kNewFile = 32803,
        kDelete = 32804,
        kRename = 32806,
        kBrowse = 32808,
        kRefresh = 32810,
        kCut = 32811,
        kPaste = 32818,
    };
    // Stands in for the file-open dialog: gets the title and the filter, gives a UTF-8
    // path or nothing. An empty chooser restores the dialog.
    using FileChooser = std::function<std::string(QWidget* parent, const QString& title, const QString& filter)>;
    static void SetFileChooser(FileChooser chooser);
    // "Open File..." with the document filter; empty when nothing was chosen.
    static std::string ChooseDocument(QWidget* parent);
    static QString DocumentFilter();

    explicit CDocTreeCtrl(QWidget* parent);
    ~CDocTreeCtrl() override;

    void SetFileTrsMgr(IFileTrsMgr* service) { m_pService = service; }
    IFileTrsMgr* FileTrsMgr() const { return m_pService; }
    void SetNotify(IFileListNotify* notify) { m_pNotify = notify; }
    int SetEditable(BOOL edit, BOOL refresh);
    BOOL IsEditable() const { return m_bEditable; }
    void Refresh();
    void UploadFile(const char* path, BOOL bOpen);
    void UpdateLanguage();
    void UpdateSkin();

    QTreeWidgetItem* RootItem() const { return m_root; }
    // The item's record; null for an item of no record.
    const ST_DOC_ENTRY* Record(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* FindItem(const BYTE* key) const;
    QTreeWidgetItem* ContextItem() const { return m_contextItem; }
    QTreeWidgetItem* CutItem() const { return m_cutItem; }
    QTreeWidgetItem* DragItem() const { return m_dragItem; }
    QTreeWidgetItem* DropTarget() const { return m_dropTarget; }

    // What a right click at pos (viewport coordinates) does before the menu shows: the item
    // there becomes the context item and the menu is rebuilt with its enable rules. Null
    // while the tree is not editable.
    QMenu* PrepareContextMenu(const QPoint& pos);
    void OnCommand(int id);

    void OnAddItem(const BYTE* key, DWORD password, int kind, const BYTE* parentKey, int reserved, int pageCount,
                   int pageWidth, int pageHeight, const char* name, const char* serverList) override;
    void OnDeleteItem(const BYTE* key) override;
    void OnRenameItem(const BYTE* key, const char* newName) override;
    void OnMoveItem(const BYTE* key, const BYTE* key2, const BYTE* targetKey) override;
    void OnListItems(const void* block, int size) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;

private:
    void RunOnUiThread(std::function<void()> work);
    void ReportError(int code);
    // A new item for the entry, under no parent; logged: a document's line in the trace log.
    QTreeWidgetItem* NewItem(ST_DOC_ENTRY entry, bool logged);
    void Insert(const ST_DOC_ENTRY& entry);
    void SortChildren(QTreeWidgetItem* parent);
    void RemoveItem(QTreeWidgetItem* item);
    void MoveItem(const BYTE* key, const BYTE* targetKey);
    void ListItems(std::vector<ST_DOC_ENTRY> entries);
    void ClearUnderRoot();
    void ForgetReferences(const QTreeWidgetItem* item);
    void OpenDocument(QTreeWidgetItem* item);
    void DeleteContextItem();
    void EndDrag();
    void SetDropTarget(QTreeWidgetItem* item);
    bool IsDocument(const QTreeWidgetItem* item) const;
    bool IsFolder(const QTreeWidgetItem* item) const;
    void ApplyIcons(QTreeWidgetItem* item, BYTE kind);

    IFileTrsMgr* m_pService = nullptr;
    IFileListNotify* m_pNotify = nullptr;
    BOOL m_bEditable = TRUE;
    QTreeWidgetItem* m_root = nullptr;
    QTreeWidgetItem* m_contextItem = nullptr;
    QTreeWidgetItem* m_cutItem = nullptr;
    QTreeWidgetItem* m_dragItem = nullptr;
    QTreeWidgetItem* m_dropTarget = nullptr;
    QTreeWidgetItem* m_pressItem = nullptr;
    QPoint m_pressPos;
    QPersistentModelIndex m_editIndex;
    QMenu* m_menu;
    QIcon m_folderIcon;
    QIcon m_documentIcon;
};
