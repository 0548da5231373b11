#include "client/panels/DocTreeCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/panels/ClientMessage.h"
#include "client/panels/ConfEvent.h"
#include "client/panels/IFileListNotify.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"
#include "whiteboard/IFileTrsMgr.h"

namespace {

constexpr int kRecordItemType = QTreeWidgetItem::UserType + 1;
constexpr int kFolderIcon = 239, kOpenFolderIcon = 241, kDocumentIcon = 238;
// Documents of a list logged by name; the rest are counted.
constexpr std::size_t kDocumentsLoggedPerList = 100;
const BYTE kRootKey[16] = {};
using qv::GbkToUtf8;
using qv::Utf8ToGbk;

// A tree item with the entry it shows.
class CDocTreeItem : public QTreeWidgetItem {
public:
    explicit CDocTreeItem(ST_DOC_ENTRY entry) : QTreeWidgetItem(kRecordItemType), record(std::move(entry)) {}
    ST_DOC_ENTRY record;
};

// Documents are ordered by their names' bytes, equal names as they came; folders keep
// their places. record(x) gives the entry of an element of [first, last).
template <typename It, typename RecordOf>
void OrderDocuments(It first, It last, RecordOf record)
{
    const auto isDocument = [&](const auto& x) {
        const ST_DOC_ENTRY* r = record(x);
        return r && r->kind == kDocKindDocument;
    };
    // Sorted with the names beside them, not through the items.
    std::vector<std::pair<std::string_view, typename std::iterator_traits<It>::value_type>> documents;
    for (It at = first; at != last; ++at)
        if (isDocument(*at))
            documents.emplace_back(record(*at)->name, *at);
    const auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(documents.begin(), documents.end(), byName))
        return;
    std::stable_sort(documents.begin(), documents.end(), byName);
    auto next = documents.begin();
    for (It at = first; at != last; ++at)
        if (isDocument(*at))
            *at = (next++)->second;
}

CDocTreeCtrl::FileChooser& Chooser()
{
    static CDocTreeCtrl::FileChooser chooser;
    return chooser;
}

bool SameKey(const BYTE* a, const BYTE* b)
{
    return std::memcmp(a, b, 16) == 0;
}

QIcon SkinIconOr(int id, QStyle::StandardPixmap fallback)
{
    const QIcon icon = LoadSkinIcon(id);
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

QString LangText(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

// Deletes the item, taken from its parent already, and everything below it. Qt's own
// deletion recurses a frame a level, which a deep enough list (each folder under the one
// before) overflows, and each item given up is walked whole: so the items go from the
// bottom up, each folder giving up children that hold nothing any more.
void DeleteDetached(QTreeWidgetItem* top)
{
    std::vector<QTreeWidgetItem*> items{top};  // each before what it holds
    for (std::size_t i = 0; i < items.size(); ++i)
        for (int c = 0; c < items[i]->childCount(); ++c)
            items.push_back(items[i]->child(c));
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if ((*it)->childCount() > 0)
            qDeleteAll((*it)->takeChildren());
    delete top;
}

// A key the service handed over, kept for the UI thread.
std::array<BYTE, 16> KeyCopy(const BYTE* key)
{
    std::array<BYTE, 16> copy;
    std::memcpy(copy.data(), key, copy.size());
    return copy;
}

}  // namespace

void CDocTreeCtrl::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

QString CDocTreeCtrl::DocumentFilter()
{
    return QStringLiteral(
        "Support Files(*.*) (*.doc *.docx *.ppt *.pptx *.bmp *.jpg *.xls *.xlsx *.pdf *.rtf *.txt *.jpeg *.emf "
        "*.cur *.wmf *.gif);;"
        "Picture Filles(*.bmp; *.jpg; *.gif) (*.bmp *.jpg *.gif);;"
        "Picture Others(*.wmf; *.emf; *.cur) (*.emf *.cur *.wmf);;"
        "Office Files(*.doc; *.ppt; *.xls; *.docx; *.pptx; *.xlsx ) (*.doc *.ppt *.xls *.docx *.pptx *.xlsx);;"
        "Text Files(*.txt; *.rtf; *.pdf) (*.txt *.rtf *.pdf);;"
        "All Share Files(*.*) (*)");
}

std::string CDocTreeCtrl::ChooseDocument(QWidget* parent)
{
    const QString title = QStringLiteral("Open File...");
    if (Chooser())
        return Chooser()(parent, title, DocumentFilter());
    return QFileDialog::getOpenFileName(parent, title, {}, DocumentFilter(), nullptr, QFileDialog::ReadOnly)
        .toStdString();
}

CDocTreeCtrl::CDocTreeCtrl(QWidget* parent) : QTreeWidget(parent), m_menu(new QMenu(this))
{
    setFont(g_fontUI);
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_root = new CDocTreeItem(ST_DOC_ENTRY{});
    static_cast<CDocTreeItem*>(m_root)->record.kind = kDocKindFolder;
    addTopLevelItem(m_root);
    UpdateSkin();
    UpdateLanguage();
}

CDocTreeCtrl::~CDocTreeCtrl()
{
    for (QTreeWidgetItem* child : m_root->takeChildren())
        DeleteDetached(child);
}

const ST_DOC_ENTRY* CDocTreeCtrl::Record(const QTreeWidgetItem* item) const
{
    if (!item || item->type() != kRecordItemType)
        return nullptr;
    return &static_cast<const CDocTreeItem*>(item)->record;
}

bool CDocTreeCtrl::IsDocument(const QTreeWidgetItem* item) const
{
    const ST_DOC_ENTRY* r = Record(item);
    return r && item != m_root && r->kind == kDocKindDocument;
}

bool CDocTreeCtrl::IsFolder(const QTreeWidgetItem* item) const
{
    const ST_DOC_ENTRY* r = Record(item);
    return r && (item == m_root || r->kind != kDocKindDocument);
}

void CDocTreeCtrl::UpdateLanguage()
{
    m_root->setText(0, LangText("IDS_WBFILELIST"));
}

void CDocTreeCtrl::UpdateSkin()
{
    m_folderIcon = SkinIconOr(kFolderIcon, QStyle::SP_DirClosedIcon);
    const QIcon open = SkinIconOr(kOpenFolderIcon, QStyle::SP_DirOpenIcon);
    m_folderIcon.addPixmap(open.pixmap(16, 16), QIcon::Selected);
    m_documentIcon = SkinIconOr(kDocumentIcon, QStyle::SP_FileIcon);
    ApplyIcons(m_root, kDocKindFolder);
    for (QTreeWidgetItemIterator it(m_root); *it; ++it)
        if (const ST_DOC_ENTRY* r = Record(*it))
            ApplyIcons(*it, r->kind);
    if (g_SkinInfo.crList) {
        QPalette p = palette();
        p.setColor(QPalette::Base, ToQColor(g_SkinInfo.crList));
        setPalette(p);
    }
    viewport()->update();
}

void CDocTreeCtrl::ApplyIcons(QTreeWidgetItem* item, BYTE kind)
{
    item->setIcon(0, kind == kDocKindDocument ? m_documentIcon : m_folderIcon);
}

int CDocTreeCtrl::SetEditable(BOOL edit, BOOL refresh)
{
    m_bEditable = edit;
    setEditTriggers(edit ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                         : QAbstractItemView::NoEditTriggers);
    if (!edit)
        EndDrag();
    if (edit && refresh && m_pService)
        return m_pService->RefreshDocList();
    return 0;
}

void CDocTreeCtrl::Refresh()
{
    ClearUnderRoot();
    if (m_pService)
        m_pService->RefreshDocList();
}

void CDocTreeCtrl::UploadFile(const char* path, BOOL bOpen)
{
    if (m_pService && path && *path)
        m_pService->UploadFile(Record(m_root)->key, path, 0, bOpen);
}

// ---------------------------------------------------------------------------- finding

QTreeWidgetItem* CDocTreeCtrl::FindItem(const BYTE* key) const
{
    if (!key)
        return nullptr;
    // QTreeWidgetItemIterator walks depth first: a folder's children before its next sibling.
    for (QTreeWidgetItemIterator it(m_root); *it; ++it) {
        if (*it == m_root)
            continue;
        if (const ST_DOC_ENTRY* r = Record(*it); r && SameKey(r->key, key))
            return *it;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------- answers

void CDocTreeCtrl::RunOnUiThread(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CDocTreeCtrl::ReportError(int code)
{
    if (m_pNotify)
        m_pNotify->OnError(code, 0);
}

void CDocTreeCtrl::OnAddItem(const BYTE* key, DWORD password, int kind, const BYTE* parentKey, int reserved,
                             int pageCount, int pageWidth, int pageHeight, const char* name, const char* serverList)
{
    if (!key && !parentKey && !serverList && pageCount == 0 && password == 0) {
        RunOnUiThread([this] { ReportError(1); });
        return;
    }
    if (!key || !parentKey)
        return;
    ST_DOC_ENTRY e;
    std::memcpy(e.key, key, 16);
    std::memcpy(e.parentKey, parentKey, 16);
    e.kind = static_cast<BYTE>(kind);
    e.password = password;
    e.compress = static_cast<WORD>(reserved);
    e.pageCount = static_cast<WORD>(pageCount);
    e.pageWidth = static_cast<WORD>(pageWidth);
    e.pageHeight = static_cast<WORD>(pageHeight);
    e.name = name ? name : "";
    e.serverList = serverList ? serverList : "";
    RunOnUiThread([this, e] { Insert(e); });
}

void CDocTreeCtrl::OnDeleteItem(const BYTE* key)
{
    if (!key) {
        RunOnUiThread([this] { ReportError(2); });
        return;
    }
    RunOnUiThread([this, k = KeyCopy(key)] {
        if (QTreeWidgetItem* item = FindItem(k.data()))
            RemoveItem(item);
    });
}

void CDocTreeCtrl::OnRenameItem(const BYTE* key, const char* newName)
{
    if (!key || !newName) {
        RunOnUiThread([this] { ReportError(3); });
        return;
    }
    RunOnUiThread([this, k = KeyCopy(key), name = std::string(newName)] {
        QTreeWidgetItem* item = FindItem(k.data());
        if (!item)
            return;
        static_cast<CDocTreeItem*>(item)->record.name = name;
        item->setText(0, QString::fromStdString(GbkToUtf8(name)));
    });
}

void CDocTreeCtrl::OnMoveItem(const BYTE* key, const BYTE* key2, const BYTE* targetKey)
{
    (void)key2;
    if (!key || !targetKey) {
        RunOnUiThread([this] { ReportError(4); });
        return;
    }
    RunOnUiThread([this, k = KeyCopy(key), t = KeyCopy(targetKey)] { MoveItem(k.data(), t.data()); });
}

void CDocTreeCtrl::OnListItems(const void* block, int size)
{
    if (!block || size < 0) {
        RunOnUiThread([this] { ReportError(5); });
        return;
    }
    std::vector<ST_DOC_ENTRY> entries =
        ParseDocFolderList(static_cast<const BYTE*>(block), static_cast<std::size_t>(size));
    RunOnUiThread([this, entries = std::move(entries)]() mutable { ListItems(std::move(entries)); });
}

QTreeWidgetItem* CDocTreeCtrl::NewItem(ST_DOC_ENTRY entry, bool logged)
{
    auto* item = new CDocTreeItem(std::move(entry));
    const ST_DOC_ENTRY& r = item->record;
    const std::string name = GbkToUtf8(r.name);
    item->setText(0, QString::fromStdString(name));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ApplyIcons(item, r.kind);
    // What a member's documents list shows, for whoever follows a document's way.
    if (logged && r.kind == kDocKindDocument)
        g_TraceLog.Write("Document \"%s\" listed, %u pages\n", name.c_str(), r.pageCount);
    return item;
}

void CDocTreeCtrl::Insert(const ST_DOC_ENTRY& entry)
{
    QTreeWidgetItem* parent = SameKey(entry.parentKey, kRootKey) ? m_root : FindItem(entry.parentKey);
    if (!parent)
        return;
    parent->addChild(NewItem(entry, true));
    SortChildren(parent);
}

void CDocTreeCtrl::SortChildren(QTreeWidgetItem* parent)
{
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    OrderDocuments(children.begin(), children.end(), [this](const QTreeWidgetItem* item) { return Record(item); });
    parent->addChildren(children);
}

void CDocTreeCtrl::ForgetReferences(const QTreeWidgetItem* item)
{
    // The item and everything below it.
    auto inside = [item](const QTreeWidgetItem* ref) {
        for (; ref; ref = ref->parent())
            if (ref == item)
                return true;
        return false;
    };
    if (inside(m_cutItem))
        m_cutItem = nullptr;
    if (inside(m_dragItem))
        EndDrag();
    if (inside(m_dropTarget))
        SetDropTarget(nullptr);
    if (inside(m_contextItem))
        m_contextItem = nullptr;
    if (inside(m_pressItem))
        m_pressItem = nullptr;
}

void CDocTreeCtrl::RemoveItem(QTreeWidgetItem* item)
{
    if (item == m_root)
        return;
    ForgetReferences(item);
    if (QTreeWidgetItem* parent = item->parent())
        parent->removeChild(item);
    DeleteDetached(item);
}

void CDocTreeCtrl::MoveItem(const BYTE* key, const BYTE* targetKey)
{
    QTreeWidgetItem* item = FindItem(key);
    QTreeWidgetItem* target = SameKey(targetKey, kRootKey) ? m_root : FindItem(targetKey);
    if (!item || !IsFolder(target))
        return;
    // A folder cannot go into itself or below itself.
    for (QTreeWidgetItem* up = target; up; up = up->parent())
        if (up == item)
            return;
    ForgetReferences(item);
    // The item goes with whatever it holds.
    item->parent()->removeChild(item);
    std::memcpy(static_cast<CDocTreeItem*>(item)->record.parentKey, Record(target)->key, 16);
    target->addChild(item);
    target->setExpanded(true);
}

void CDocTreeCtrl::ClearUnderRoot()
{
    for (QTreeWidgetItem* child : m_root->takeChildren()) {
        ForgetReferences(child);
        DeleteDetached(child);
    }
}

// The tree a list makes is the one its entries make inserted one by one: each under the
// first item of its parent's key (depth first), its folder sorted after it. Inserted so, a
// room's list cost the square of its length; here the items are made apart from the view,
// found by key in a table and each folder sorted once, and the view takes them in one step.
// An entry whose folder comes later in the list (a folder moved under one made after it)
// goes in when its folder does, as if listed right after it; one whose folder never comes,
// or lies in a cycle, goes at the top once the list is read, with what it holds: the room
// still holds and counts it, and there a member can open, move or delete it.
void CDocTreeCtrl::ListItems(std::vector<ST_DOC_ENTRY> entries)
{
    ClearUnderRoot();
    struct Node {
        QTreeWidgetItem* item;
        std::vector<std::size_t> children;
        bool sorted = true;
    };
    std::vector<Node> nodes;
    nodes.reserve(entries.size() + 1);
    nodes.push_back({nullptr, {}});  // 0: the root
    struct Keyed {
        std::size_t node;
        bool repeated;  // a faulty list: more than one item has the key
    };
    std::unordered_map<std::string_view, Keyed> byKey;
    byKey.reserve(entries.size());
    const auto keyOf = [](const BYTE* key) { return std::string_view(reinterpret_cast<const char*>(key), 16); };
    const auto record = [&](std::size_t n) { return Record(nodes[n].item); };
    const auto sort = [&](Node& node) {
        if (!node.sorted)
            OrderDocuments(node.children.begin(), node.children.end(), record);
        node.sorted = true;
    };
    // The first item with the key, depth first through the folders as sorted so far.
    const auto searchDepthFirst = [&](const BYTE* key) -> std::size_t {
        std::vector<std::size_t> stack{0};
        while (!stack.empty()) {
            const std::size_t n = stack.back();
            stack.pop_back();
            if (n != 0 && SameKey(record(n)->key, key))
                return n;
            sort(nodes[n]);
            stack.insert(stack.end(), nodes[n].children.rbegin(), nodes[n].children.rend());
        }
        return 0;
    };

    // Entries waiting for their folder, by its key (the views point into the entries,
    // whose keys stay put), in list order; and whether each entry is in.
    std::unordered_map<std::string_view, std::vector<std::size_t>> waiting;
    std::vector<bool> placed(entries.size(), false);
    std::size_t documents = 0;
    // The entry goes under the parent node, then whatever waited for its key, depth first
    // and each folder's in list order; a loop, not a recursion, however deep the list.
    std::vector<std::pair<std::size_t, std::size_t>> work;  // (entry, parent node)
    const auto place = [&](std::size_t first, std::size_t firstParent) {
        work.emplace_back(first, firstParent);
        while (!work.empty()) {
            const auto [index, parent] = work.back();
            work.pop_back();
            if (placed[index])
                continue;  // an entry its own parent, placed at the top already
            placed[index] = true;
            ST_DOC_ENTRY& e = entries[index];
            // A room's whole list at every refresh would soon fill the log, whose size is capped.
            const bool document = e.kind == kDocKindDocument;
            nodes.push_back({NewItem(std::move(e), document && documents < kDocumentsLoggedPerList), {}});
            documents += document ? 1 : 0;
            const std::size_t n = nodes.size() - 1;
            nodes[parent].children.push_back(n);
            nodes[parent].sorted = false;
            // The key points into the item's own record, which lives as long as the table.
            const auto [at, added] = byKey.try_emplace(keyOf(record(n)->key), Keyed{n, false});
            if (!added) {
                at->second.repeated = true;
                continue;  // nothing waits for a key already in
            }
            const auto released = waiting.empty() ? waiting.end() : waiting.find(at->first);
            if (released == waiting.end())
                continue;
            for (auto w = released->second.rbegin(); w != released->second.rend(); ++w)
                work.emplace_back(*w, n);
            waiting.erase(released);
        }
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ST_DOC_ENTRY& e = entries[i];
        std::size_t parent = 0;
        if (!SameKey(e.parentKey, kRootKey)) {
            const auto found = byKey.find(keyOf(e.parentKey));
            if (found == byKey.end()) {
                waiting[keyOf(e.parentKey)].push_back(i);
                continue;
            }
            parent = found->second.repeated ? searchDepthFirst(e.parentKey) : found->second.node;
        }
        place(i, parent);
    }
    // What still waits: a folder never listed, or a cycle, whose first entry is taken for
    // its top.
    std::vector<std::size_t> orphans;
    for (const auto& [key, indices] : waiting)
        orphans.insert(orphans.end(), indices.begin(), indices.end());
    std::sort(orphans.begin(), orphans.end());
    std::size_t atTheTop = 0;
    for (std::size_t i : orphans) {
        if (placed[i])
            continue;
        ++atTheTop;
        place(i, 0);
    }
    if (atTheTop > 0)
        g_TraceLog.Write("%zu listed items without their folder shown at the top\n", atTheTop);

    // Parents take their children before those take theirs, so that no subtree is walked
    // twice; the root, shown, takes the whole last.
    const auto childItems = [&](Node& node) {
        sort(node);
        QList<QTreeWidgetItem*> items;
        items.reserve(static_cast<qsizetype>(node.children.size()));
        for (std::size_t c : node.children)
            items.append(nodes[c].item);
        return items;
    };
    for (std::size_t n = 1; n < nodes.size(); ++n)
        if (!nodes[n].children.empty())
            nodes[n].item->addChildren(childItems(nodes[n]));
    m_root->addChildren(childItems(nodes[0]));
    m_root->setExpanded(true);
    if (documents > kDocumentsLoggedPerList)
        g_TraceLog.Write("%zu more documents listed\n", documents - kDocumentsLoggedPerList);
}

// ---------------------------------------------------------------------------- menu

QMenu* CDocTreeCtrl::PrepareContextMenu(const QPoint& pos)
{
    if (!m_bEditable)
        return nullptr;
    QTreeWidgetItem* item = itemAt(pos);
    if (item && !Record(item))
        item = nullptr;
    m_contextItem = item;
    if (item)
        setCurrentItem(item);

    m_menu->clear();
    auto add = [this](const char* key, int id) {
        QAction* action = m_menu->addAction(LangText(key));
        action->setData(id);
        return action;
    };
    QAction* browse = add("IDS_DOC_BROWSE", kBrowse);
    m_menu->addSeparator();
    QAction* newFolder = add("IDS_DOC_NEWTYPE", kNewFolder);
    QAction* newFile = add("IDS_DOC_NEWFILE", kNewFile);
    m_menu->addSeparator();
    QAction* cut = add("IDS_DOC_CUT", kCut);
    QAction* paste = add("IDS_DOC_PASTE", kPaste);
    QAction* del = add("IDS_DOC_DEL", kDelete);
    QAction* rename = add("IDS_DOC_RENAME", kRename);
    m_menu->addSeparator();
    add("IDS_DOC_REFRESH", kRefresh);

    if (!item) {
        for (QAction* a : {browse, newFolder, newFile, cut, paste, del, rename})
            a->setEnabled(false);
    } else if (IsDocument(item)) {
        for (QAction* a : {newFolder, newFile, paste})
            a->setEnabled(false);
    } else {
        cut->setEnabled(false);
        browse->setEnabled(false);
        paste->setEnabled(m_cutItem != nullptr);
        if (item == m_root) {
            for (QAction* a : {cut, del, rename})
                a->setEnabled(false);
        }
        if (item->childCount() > 0)
            del->setEnabled(false);
    }
    return m_menu;
}

void CDocTreeCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu* menu = PrepareContextMenu(event->pos());
    if (!menu)
        return;
    if (QAction* chosen = menu->exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

void CDocTreeCtrl::OnCommand(int id)
{
    QTreeWidgetItem* item = m_contextItem;
    const ST_DOC_ENTRY* record = Record(item);
    switch (id) {
    case kBrowse:
        if (IsDocument(item))
            OpenDocument(item);
        break;
    case kNewFolder:
        if (m_pService && IsFolder(item))
            m_pService->NewFolder(record->key, Utf8ToGbk(LoadLangString("IDS_DOC_NEWTYPE")).c_str());
        break;
    case kNewFile:
        if (m_pService && IsFolder(item)) {
            const std::array<BYTE, 16> folderKey = KeyCopy(record->key);
            // The dialog runs an event loop: the folder may be gone once it returns.
            const std::string path = ChooseDocument(this);
            if (!path.empty() && m_pService)
                m_pService->UploadFile(folderKey.data(), path.c_str(), 0, FALSE);
        }
        break;
    case kCut:
        if (item && item != m_root)
            m_cutItem = item;
        break;
    case kPaste:
        if (m_pService && IsFolder(item) && Record(m_cutItem))
            m_pService->MoveDoc(Record(m_cutItem)->key, Record(m_cutItem)->parentKey, record->key);
        m_cutItem = nullptr;
        break;
    case kDelete: DeleteContextItem(); break;
    case kRename:
        if (item && item != m_root && m_bEditable)
            editItem(item, 0);
        break;
    case kRefresh: Refresh(); break;
    default: break;
    }
}

void CDocTreeCtrl::DeleteContextItem()
{
    QTreeWidgetItem* item = m_contextItem;
    if (!item) {
        ShowClientQuestion(LoadLangString("IDS_PROMPT"), LoadLangString("IDS_CHOOSEDEL"), this);
        return;
    }
    if (item == m_root || !m_pService)
        return;
    const ST_DOC_ENTRY record = *Record(item);
    const std::string text =
        FormatLang(LoadLangString(IsDocument(item) ? "IDS_SUREDELFILE" : "IDS_SUREDELDIE"), {GbkToUtf8(record.name)});
    if (ShowClientQuestion(LoadLangString("IDS_MES2"), text, this) == IDOK)
        m_pService->DeleteDoc(record.key);
}

// ---------------------------------------------------------------------------- rename

bool CDocTreeCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (itemFromIndex(index) == m_root)
        return false;
    const bool started = QTreeWidget::edit(index, trigger, event);
    if (started)
        m_editIndex = index;
    return started;
}

void CDocTreeCtrl::commitData(QWidget* editor)
{
    // The label keeps its text until the server's answer renames it.
    auto* line = qobject_cast<QLineEdit*>(editor);
    const ST_DOC_ENTRY* record = Record(itemFromIndex(m_editIndex));
    if (!line || !record || line->text().isEmpty() || !m_bEditable || !m_pService)
        return;
    m_pService->RenameDoc(record->key, Utf8ToGbk(line->text().toStdString()).c_str());
}

// ---------------------------------------------------------------------------- opening

void CDocTreeCtrl::OpenDocument(QTreeWidgetItem* item)
{
    const ST_DOC_ENTRY* r = Record(item);
    if (!m_pService || !IsDocument(item))
        return;
    ST_WB_SERVER_FILE file{};
    std::memcpy(file.key, r->key, 16);
    file.password = r->password;
    file.compress = static_cast<BYTE>(r->compress);
    file.pageWidth = r->pageWidth;
    file.pageHeight = r->pageHeight;
    file.pageCount = r->pageCount;
    file.name = r->name.c_str();
    file.serverList = r->serverList.c_str();
    m_pService->OpenServerFile(&file);
    PostWindowMessage(window(), WM_DOCTREE_USED, 0, 0);
}

void CDocTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    if (m_bEditable && IsDocument(item) && item->childCount() == 0) {
        event->accept();
        OpenDocument(item);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void CDocTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    QTreeWidgetItem* item = currentItem();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && IsDocument(item) &&
        item->childCount() == 0 && state() != EditingState) {
        event->accept();
        OpenDocument(item);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------- drag and drop

void CDocTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    m_pressItem = nullptr;
    if (event->button() == Qt::LeftButton) {
        m_pressItem = itemAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
    }
    QTreeWidget::mousePressEvent(event);
}

void CDocTreeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (!m_dragItem && m_pressItem && (event->buttons() & Qt::LeftButton) && m_bEditable && IsDocument(m_pressItem) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragItem = m_pressItem;
        viewport()->setCursor(QCursor(m_documentIcon.pixmap(16, 16)));
    }
    if (!m_dragItem) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    QTreeWidgetItem* over = itemAt(pos);
    SetDropTarget(IsFolder(over) ? over : nullptr);
}

void CDocTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressItem = nullptr;
    if (!m_dragItem) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    QTreeWidgetItem* over = itemAt(event->position().toPoint());
    const ST_DOC_ENTRY* doc = Record(m_dragItem);
    if (m_pService && IsFolder(over) && !SameKey(Record(over)->key, doc->parentKey))
        m_pService->MoveDoc(doc->key, doc->parentKey, Record(over)->key);
    EndDrag();
}

void CDocTreeCtrl::EndDrag()
{
    if (m_dragItem)
        viewport()->unsetCursor();
    m_dragItem = nullptr;
    SetDropTarget(nullptr);
}

void CDocTreeCtrl::SetDropTarget(QTreeWidgetItem* item)
{
    if (item == m_dropTarget)
        return;
    if (m_dropTarget) {
        m_dropTarget->setBackground(0, QBrush());
        m_dropTarget->setForeground(0, QBrush());
    }
    m_dropTarget = item;
    if (item) {
        item->setBackground(0, palette().highlight());
        item->setForeground(0, palette().highlightedText());
    }
}
