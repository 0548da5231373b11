// The shared-document tree: every menu command, drop and rename goes to the page-file
// service as a request, and the tree changes only when the service's answers come back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

#include "client/panels/ClientMessage.h"
#include "client/panels/ConfEvent.h"
#include "client/panels/DlgFileList.h"
#include "client/panels/DocTreeCtrl.h"
#include "client/panels/IFileListNotify.h"
#include "client/tests/FakeFileTrsMgr.h"
#include "client/tests/LoginTestEnv.h"
#include "common/LangText.h"
#include "common/testing/TraceCapture.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"
#include "whiteboard/IFileTrsMgr.h"

using logintest::ProgramDir;

namespace {

struct Key {
    BYTE b[16] = {};
};

Key K(BYTE id)
{
    Key k;
    std::memset(k.b, id, sizeof k.b);
    return k;
}

struct ErrorLog : IFileListNotify {
    void OnError(int code, int value) override { codes.push_back(code * 100 + value); }
    std::vector<int> codes;
};

// Catches the window messages posted to it.
class MessageCatcher : public QWidget {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == CWindowMessageEvent::EventType())
            messages.push_back(static_cast<CWindowMessageEvent*>(e)->Message());
        return QWidget::event(e);
    }
    std::vector<UINT> messages;
};

void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, {});
    QApplication::sendEvent(w, &e);
}

void DoubleClick(QWidget* w, QPoint pos)
{
    Mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void Key(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, {});
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, {});
    QApplication::sendEvent(w, &release);
}

class DocTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = new CDlgFileList(101, &window);
        panel->SetNotify(&errors);
        panel->SetFileTrsMgr(&service);
        window.resize(220, 320);
        panel->setGeometry(0, 0, 220, 320);
        window.show();
        tree = panel->Tree();
        ASSERT_EQ(service.sink, tree);
    }
    void TearDown() override
    {
        SetClientMessagePresenter({});
        CDocTreeCtrl::SetFileChooser({});
    }

    void Add(BYTE id, BYTE kind, BYTE parent, const char* name, const char* list = "10.0.0.1:7000")
    {
        tree->OnAddItem(K(id).b, 0x1000u + id, kind, K(parent).b, 1, 3, 800, 600, name, kind == 2 ? list : nullptr);
    }
    QTreeWidgetItem* Item(BYTE id) { return tree->FindItem(K(id).b); }
    QStringList Labels(QTreeWidgetItem* parent)
    {
        QStringList out;
        for (int i = 0; i < parent->childCount(); ++i)
            out << parent->child(i)->text(0);
        return out;
    }
    QPoint At(QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        return tree->visualItemRect(item).center();
    }
    // The menu commands enabled for a right click on item (null: below every item).
    std::vector<int> Enabled(QTreeWidgetItem* item)
    {
        tree->expandAll();
        const QPoint pos = item ? At(item) : QPoint(5, tree->viewport()->height() - 2);
        QMenu* menu = tree->PrepareContextMenu(pos);
        std::vector<int> ids;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled())
                ids.push_back(a->data().toInt());
        return ids;
    }
    void Command(QTreeWidgetItem* item, int id)
    {
        Enabled(item);
        tree->OnCommand(id);
    }

    ProgramDir dir{"English"};
    MessageCatcher window;
    FakeFileTrsMgr service;
    ErrorLog errors;
    CDlgFileList* panel = nullptr;
    CDocTreeCtrl* tree = nullptr;
};

}  // namespace

TEST_F(DocTree, ListBlockRebuildsTheTreeSortingDocumentsOnly)
{
    Add(50, 2, 0, "old.txt");
    std::vector<BYTE> block;
    auto put = [&](BYTE id, BYTE kind, BYTE parent, const std::string& name) {
        ST_DOC_ENTRY e;
        std::memset(e.key, id, 16);
        std::memset(e.parentKey, parent, 16);
        e.kind = kind;
        e.name = name;
        e.serverList = "10.0.0.1:7000";
        const std::vector<BYTE> one = BuildDocFolderEntry(e);
        block.insert(block.end(), one.begin(), one.end());
    };
    put(1, 2, 0, "b.pdf");
    put(2, 1, 0, qv::Utf8ToGbk("报告"));
    put(3, 2, 0, "a.txt");
    put(4, 2, 2, "inner.doc");
    put(5, 2, 9, "orphan.doc");  // its folder is not listed: shown at the top
    put(6, 2, 0, "cut.doc");
    tree->OnListItems(block.data(), static_cast<int>(block.size() - 2));  // the last name runs past the end

    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->RootItem()->text(0), "Shared documents");
    EXPECT_TRUE(tree->RootItem()->isExpanded());
    // The folder stays where it came; the documents around it are ordered by name.
    EXPECT_EQ(Labels(tree->RootItem()), (QStringList{"a.txt", QStringLiteral("报告"), "b.pdf", "orphan.doc"}));
    EXPECT_EQ(Labels(Item(2)), QStringList{"inner.doc"});
    EXPECT_EQ(Item(50), nullptr);
    EXPECT_EQ(Item(6), nullptr);
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(errors.codes.empty());
}

namespace {

ST_DOC_ENTRY Entry(int id, BYTE kind, int parent, const std::string& name)
{
    ST_DOC_ENTRY e;
    for (int i = 0; i < 16; i += 2) {
        e.key[i] = BYTE(id >> 8);
        e.key[i + 1] = BYTE(id);
        e.parentKey[i] = BYTE(parent >> 8);
        e.parentKey[i + 1] = BYTE(parent);
    }
    e.kind = kind;
    e.name = name;
    e.serverList = kind == kDocKindDocument ? "10.0.0.1:7000" : "";
    e.pageCount = 2;
    return e;
}

int Id(const ST_DOC_ENTRY& e)
{
    return e.key[0] << 8 | e.key[1];
}

std::vector<BYTE> Block(const std::vector<ST_DOC_ENTRY>& entries)
{
    std::vector<BYTE> block;
    for (const ST_DOC_ENTRY& e : entries) {
        const std::vector<BYTE> one = BuildDocFolderEntry(e);
        block.insert(block.end(), one.begin(), one.end());
    }
    return block;
}

// What the tree shows, depth first: one line per item, indented by its depth, with its
// label, kind and key.
std::string Shown(CDocTreeCtrl* tree)
{
    std::string out;
    const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* parent, int depth) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* item = parent->child(i);
            const ST_DOC_ENTRY* r = tree->Record(item);
            out += std::string(std::size_t(depth) * 2, ' ') + item->text(0).toStdString() + " (" +
                   std::to_string(r->kind) + ") " + std::to_string(r->key[0] << 8 | r->key[1]) + "\n";
            walk(item, depth + 1);
        }
    };
    walk(tree->RootItem(), 0);
    return out;
}

}  // namespace

// A list whose folders come before what they hold shows what its entries show inserted one
// by one as the server adds them: each under the first item with its parent's key (depth
// first, through folders as sorted so far).
TEST_F(DocTree, AListShowsItsEntriesAsTheyWouldShowAddedOneByOne)
{
    struct Case {
        const char* what;
        std::vector<ST_DOC_ENTRY> entries;
        std::string shown;
    };
    const Case cases[] = {
        {"folders keep their places, documents are ordered by name, equal names as listed",
         {Entry(1, 2, 0, "b"), Entry(2, 1, 0, "z folder"), Entry(3, 2, 0, "a"), Entry(4, 2, 0, "b"),
          Entry(5, 1, 0, "a folder"), Entry(6, 2, 0, "B"), Entry(7, 2, 2, "y"), Entry(8, 2, 2, "x")},
         "B (2) 6\nz folder (1) 2\n  x (2) 8\n  y (2) 7\na (2) 3\nb (2) 1\na folder (1) 5\nb (2) 4\n"},
        {"a document holds what is listed under it",
         {Entry(1, 2, 0, "report.doc"), Entry(2, 2, 1, "appendix.doc")},
         "report.doc (2) 1\n  appendix.doc (2) 2\n"},
        // Two items of one key: the one first depth first, after sorting, is the parent.
        {"a repeated key",
         {Entry(1, 1, 0, "top"), Entry(7, 2, 1, "m.doc"), Entry(7, 2, 1, "c.doc"), Entry(2, 2, 7, "under c.doc"),
          Entry(7, 1, 0, "also 7"), Entry(3, 2, 7, "under c.doc too")},
         "top (1) 1\n  c.doc (2) 7\n    under c.doc (2) 2\n    under c.doc too (2) 3\n  m.doc (2) 7\nalso 7 (1) 7\n"},
        {"an item of the root's key is under the root, and so are the items listed under that key",
         {Entry(0, 1, 0, "zero"), Entry(1, 2, 0, "one.doc")},
         "zero (1) 0\none.doc (2) 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BYTE> block = Block(c.entries);
        tree->OnListItems(block.data(), int(block.size()));
        EXPECT_EQ(Shown(tree), c.shown);
    }

    // Lists of every kind of entry in random order, as a list and added one by one.
    std::mt19937 random(67);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<ST_DOC_ENTRY> entries;
        const int count = 50 + round * 40;
        for (int i = 0; i < count; ++i) {
            const int pool = count * 11 / 10;  // some keys repeated
            const int id = int(random() % pool) + 1;
            const BYTE kind = random() % 3 ? kDocKindDocument : kDocKindFolder;
            // A parent listed before, or the top.
            const int parent = random() % 4 && i > 0 ? int(Id(entries[random() % i])) : 0;
            const std::string name = "name " + std::to_string(random() % 20);
            entries.push_back(Entry(id, kind, parent, name));
        }
        const std::vector<BYTE> block = Block(entries);
        tree->OnListItems(block.data(), int(block.size()));
        const std::string listed = Shown(tree);
        tree->Refresh();
        for (const ST_DOC_ENTRY& e : entries)
            tree->OnAddItem(e.key, e.password, e.kind, e.parentKey, e.compress, e.pageCount, e.pageWidth, e.pageHeight,
                            e.name.c_str(), e.serverList.c_str());
        EXPECT_EQ(listed, Shown(tree));
        EXPECT_GT(std::count(listed.begin(), listed.end(), '\n'), count / 8);
    }
    EXPECT_TRUE(errors.codes.empty());
}

// A folder the server once listed after what it holds (a folder moved under one made later),
// and what a faulty list holds, stays in the tree: an entry whose folder comes later goes
// under it when it comes, and one whose folder is never listed (or lies in a cycle) is shown
// at the top, where a member can still open, move or delete it. Such lists once lost the
// entries and everything below them.
TEST_F(DocTree, AListKeepsEveryEntryWhereverItsFolderComes)
{
    qv::test::TraceCapture trace;
    struct Case {
        const char* what;
        std::vector<ST_DOC_ENTRY> entries;
        std::string shown;
        int atTheTop;  // entries shown at the top for want of their folder
    };
    const Case cases[] = {
        {"a folder moved under a folder made after it",
         {Entry(1, 1, 2, "A"), Entry(3, 2, 1, "In A.pdf"), Entry(2, 1, 0, "B")},
         "B (1) 2\n  A (1) 1\n    In A.pdf (2) 3\n",
         0},
        {"a chain listed backwards, and a folder's documents in both orders",
         {Entry(3, 2, 2, "c.doc"), Entry(2, 1, 1, "inner"), Entry(4, 2, 1, "b.doc"), Entry(1, 1, 0, "outer"),
          Entry(5, 2, 1, "a.doc")},
         "outer (1) 1\n  inner (1) 2\n    c.doc (2) 3\n  a.doc (2) 5\n  b.doc (2) 4\n",
         0},
        {"children listed before their folder, and an orphan with what it holds",
         {Entry(2, 2, 1, "early.doc"), Entry(1, 1, 0, "folder"), Entry(3, 2, 1, "late.doc"), Entry(4, 1, 9, "orphan"),
          Entry(5, 2, 4, "in the orphan.doc")},
         "folder (1) 1\n  early.doc (2) 2\n  late.doc (2) 3\norphan (1) 4\n  in the orphan.doc (2) 5\n",
         1},
        {"a cycle of two with a child",
         {Entry(1, 1, 2, "x"), Entry(2, 1, 1, "y"), Entry(3, 2, 2, "under y.doc"), Entry(4, 2, 0, "top.doc")},
         "top.doc (2) 4\nx (1) 1\n  y (1) 2\n    under y.doc (2) 3\n",
         1},
        {"an entry its own parent",
         {Entry(5, 1, 5, "self"), Entry(6, 2, 5, "in self.doc")},
         "self (1) 5\n  in self.doc (2) 6\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.Clear();
        const std::vector<BYTE> block = Block(c.entries);
        tree->OnListItems(block.data(), int(block.size()));
        EXPECT_EQ(Shown(tree), c.shown);
        EXPECT_EQ(trace.Contains(std::to_string(c.atTheTop) + " listed items without their folder shown at the top"),
                  c.atTheTop > 0)
            << trace.Text();
    }

    // Any list, in any order, with repeated keys, cycles and parents never listed: every
    // entry is shown once, under an item of its parent's key or at the top.
    std::mt19937 random(76);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<ST_DOC_ENTRY> entries;
        const int count = 50 + round * 40;
        for (int i = 0; i < count; ++i) {
            const int pool = count * 11 / 10;
            const BYTE kind = random() % 3 ? kDocKindDocument : kDocKindFolder;
            const int parent = random() % 8 ? int(random() % pool) + 1 : 0;
            entries.push_back(Entry(int(random() % pool) + 1, kind, parent, "name " + std::to_string(random() % 20)));
        }
        const std::vector<BYTE> block = Block(entries);
        tree->OnListItems(block.data(), int(block.size()));
        int shown = 0;
        const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
            for (int i = 0; i < parent->childCount(); ++i) {
                QTreeWidgetItem* item = parent->child(i);
                ++shown;
                if (parent != tree->RootItem()) {
                    EXPECT_EQ(std::memcmp(tree->Record(item)->parentKey, tree->Record(parent)->key, 16), 0);
                }
                walk(item);
            }
        };
        walk(tree->RootItem());
        EXPECT_EQ(shown, count);
    }
    EXPECT_TRUE(errors.codes.empty());
}

// A list of folders each under the one before, as deep as a list of 100,000 can be, is
// shown, refreshed, deleted from by the server and torn down with the panel: taking such a
// tree down once went through Qt's own recursion, a frame a level, and overflowed the stack.
TEST_F(DocTree, AListAsDeepAsItIsLongComesAndGoes)
{
    std::vector<ST_DOC_ENTRY> chain;
    constexpr int kDepth = 100000;
    for (int i = 1; i <= kDepth; ++i) {
        ST_DOC_ENTRY e = Entry(0, kDocKindFolder, 0, "f");
        qv::PutLe32(e.key, DWORD(i));
        qv::PutLe32(e.parentKey, DWORD(i - 1));
        chain.push_back(e);
    }
    const std::vector<BYTE> block = Block(chain);
    tree->OnListItems(block.data(), int(block.size()));
    QTreeWidgetItem* first = tree->FindItem(chain[0].key);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->childCount(), 1);
    QTreeWidgetItem* last = tree->FindItem(chain.back().key);
    ASSERT_NE(last, nullptr);
    int depth = 0;
    for (QTreeWidgetItem* up = last; up != tree->RootItem(); up = up->parent())
        ++depth;
    EXPECT_EQ(depth, kDepth);
    tree->OnDeleteItem(chain[1].key);  // all but the first
    EXPECT_EQ(first->childCount(), 0);
    tree->OnListItems(block.data(), int(block.size()));
    tree->Refresh();
    EXPECT_EQ(tree->RootItem()->childCount(), 0);
    tree->OnListItems(block.data(), int(block.size()));
    delete panel;  // with the deep tree in it
    panel = nullptr;
}

// Whoever follows a document's way finds it in the log once a list shows it; a room's whole
// list logs its first hundred documents by name and counts the rest.
TEST_F(DocTree, AListLogsItsFirstDocumentsByName)
{
    qv::test::TraceCapture trace;
    std::vector<ST_DOC_ENTRY> entries{Entry(1, 1, 0, "folder")};
    for (int i = 0; i < 150; ++i)
        entries.push_back(Entry(2 + i, 2, 1, "doc " + std::to_string(i)));
    const std::vector<BYTE> block = Block(entries);
    tree->OnListItems(block.data(), int(block.size()));
    const QTreeWidgetItem* folder = tree->FindItem(entries[0].key);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->childCount(), 150);
    const std::string text = trace.Text();
    std::size_t named = 0;
    for (std::size_t at = text.find(" listed, 2 pages"); at != std::string::npos;
         at = text.find(" listed, 2 pages", at + 1))
        ++named;
    EXPECT_EQ(named, 100u);
    EXPECT_TRUE(trace.Contains("Document \"doc 0\" listed, 2 pages"));
    EXPECT_TRUE(trace.Contains("Document \"doc 99\" listed, 2 pages"));
    EXPECT_FALSE(trace.Contains("\"doc 100\""));
    EXPECT_TRUE(trace.Contains("50 more documents listed"));
    // One added later is logged as it comes.
    Add(9, 2, 0, "late.doc");
    EXPECT_TRUE(trace.Contains("Document \"late.doc\" listed, 3 pages"));
}

TEST_F(DocTree, MenuCommandsAreEnabledByWhatWasClicked)
{
    Add(1, 1, 0, "folder");
    Add(2, 2, 1, "inside.doc");
    Add(3, 1, 0, "empty");
    Add(4, 2, 0, "top.doc");
    using C = CDocTreeCtrl;
    EXPECT_EQ(tree->PrepareContextMenu(At(Item(4)))->actions().size(), 11);
    EXPECT_EQ(tree->PrepareContextMenu(At(Item(4)))->actions()[0]->text(), "Browse...");
    EXPECT_EQ(Enabled(Item(4)), (std::vector<int>{C::kBrowse, C::kCut, C::kDelete, C::kRename, C::kRefresh}));
    EXPECT_EQ(tree->ContextItem(), Item(4));
    EXPECT_EQ(tree->currentItem(), Item(4));
    EXPECT_EQ(Enabled(Item(3)), (std::vector<int>{C::kNewFolder, C::kNewFile, C::kDelete, C::kRename, C::kRefresh}));
    EXPECT_EQ(Enabled(Item(1)), (std::vector<int>{C::kNewFolder, C::kNewFile, C::kRename, C::kRefresh}));
    EXPECT_EQ(Enabled(tree->RootItem()), (std::vector<int>{C::kNewFolder, C::kNewFile, C::kRefresh}));
    EXPECT_EQ(Enabled(nullptr), std::vector<int>{C::kRefresh});
    EXPECT_EQ(tree->ContextItem(), nullptr);
    // Paste once something is cut.
    Command(Item(2), C::kCut);
    EXPECT_EQ(Enabled(tree->RootItem()), (std::vector<int>{C::kNewFolder, C::kNewFile, C::kPaste, C::kRefresh}));
    // Not editable: no menu at all.
    tree->SetEditable(FALSE, FALSE);
    EXPECT_EQ(tree->PrepareContextMenu(At(Item(4))), nullptr);
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(DocTree, RequestsChangeNothingUntilTheServiceAnswers)
{
    Add(1, 1, 0, "folder");
    Add(2, 2, 0, "report.pdf");

    Command(Item(1), CDocTreeCtrl::kNewFolder);
    EXPECT_EQ(service.Take(), std::vector<std::string>{"newfolder 1 New folder"});
    EXPECT_EQ(Item(1)->childCount(), 0);
    tree->OnAddItem(K(7).b, 0, 1, K(1).b, 0, 0, 0, 0, "New folder", nullptr);
    EXPECT_EQ(Labels(Item(1)), QStringList{"New folder"});

    // Delete asks first, naming the document.
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    SetClientMessagePresenter([&](const std::string& title, const std::string& text, int) {
        asked.push_back(title + "|" + text);
        return answer;
    });
    Command(Item(2), CDocTreeCtrl::kDelete);
    answer = IDOK;
    Command(Item(2), CDocTreeCtrl::kDelete);
    Command(Item(7), CDocTreeCtrl::kDelete);
    Command(nullptr, CDocTreeCtrl::kDelete);
    EXPECT_EQ(asked, (std::vector<std::string>{"Confirm|Delete the document \"report.pdf\"?",
                                               "Confirm|Delete the document \"report.pdf\"?",
                                               "Confirm|Delete the folder \"New folder\"?",
                                               "Prompt|Choose the document or folder to delete first."}));
    EXPECT_EQ(service.Take(), (std::vector<std::string>{"delete 2", "delete 7"}));
    ASSERT_NE(Item(2), nullptr);
    tree->OnDeleteItem(K(2).b);
    EXPECT_EQ(Item(2), nullptr);

    // Paste moves the cut document into the folder clicked, once the server says so.
    Add(3, 2, 0, "slides.ppt");
    Command(Item(3), CDocTreeCtrl::kCut);
    Command(Item(1), CDocTreeCtrl::kPaste);
    EXPECT_EQ(service.Take(), std::vector<std::string>{"move 3 0 1"});
    EXPECT_EQ(tree->CutItem(), nullptr);
    EXPECT_EQ(Item(3)->parent(), tree->RootItem());
    tree->OnMoveItem(K(3).b, K(0).b, K(1).b);
    ASSERT_NE(Item(3), nullptr);
    EXPECT_EQ(Item(3)->parent(), Item(1));
    EXPECT_EQ(tree->Record(Item(3))->parentKey[0], 1);
    EXPECT_TRUE(Item(1)->isExpanded());

    // Deleting the folder of the cut document on the server forgets the cut.
    Command(Item(3), CDocTreeCtrl::kCut);
    ASSERT_EQ(tree->CutItem(), Item(3));
    tree->OnDeleteItem(K(1).b);
    EXPECT_EQ(tree->CutItem(), nullptr);
    EXPECT_EQ(tree->ContextItem(), nullptr);
    EXPECT_EQ(Item(3), nullptr);
    Command(tree->RootItem(), CDocTreeCtrl::kPaste);
    EXPECT_TRUE(service.Take().empty());

    // Refresh empties the tree and asks again.
    Command(nullptr, CDocTreeCtrl::kRefresh);
    EXPECT_EQ(service.Take(), std::vector<std::string>{"refresh"});
    EXPECT_EQ(tree->RootItem()->childCount(), 0);
}

TEST_F(DocTree, RenameSendsTheEditedTextAndWaitsForTheAnswer)
{
    Add(2, 2, 0, "a.txt");
    struct Case {
        const char* typed;
        Qt::Key key;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"notes.txt", Qt::Key_Return, {"rename 2 notes.txt"}},
        {"a.txt", Qt::Key_Return, {"rename 2 a.txt"}},  // the same text still asks
        {"gone.txt", Qt::Key_Escape, {}},
        {"", Qt::Key_Return, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Command(Item(2), CDocTreeCtrl::kRename);
        auto* editor = tree->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(c.typed);
        Key(editor, c.key);
        // The delegate commits and closes the editor through the event queue.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
        EXPECT_EQ(service.Take(), c.sent);
        EXPECT_EQ(Item(2)->text(0), "a.txt");
    }
    tree->OnRenameItem(K(2).b, qv::Utf8ToGbk("笔记.txt").c_str());
    EXPECT_EQ(Item(2)->text(0), QStringLiteral("笔记.txt"));
    EXPECT_EQ(tree->Record(Item(2))->name, qv::Utf8ToGbk("笔记.txt"));
}

TEST_F(DocTree, DragMovesADocumentOnlyToAnotherFolder)
{
    Add(1, 1, 0, "folder");
    Add(2, 2, 0, "a.txt");
    tree->expandAll();
    auto drag = [&](QTreeWidgetItem* from, QTreeWidgetItem* to) {
        QWidget* vp = tree->viewport();
        const QPoint start = At(from), end = At(to);
        Mouse(vp, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        Mouse(vp, QEvent::MouseMove, start + QPoint(QApplication::startDragDistance(), 0), Qt::NoButton,
              Qt::LeftButton);
        Mouse(vp, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        const QTreeWidgetItem* target = tree->DropTarget();
        Mouse(vp, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        return target;
    };
    // On its own folder: nothing.
    EXPECT_EQ(drag(Item(2), tree->RootItem()), tree->RootItem());
    EXPECT_TRUE(service.Take().empty());
    EXPECT_EQ(tree->DragItem(), nullptr);
    // On another folder: a move request, the tree unchanged.
    EXPECT_EQ(drag(Item(2), Item(1)), Item(1));
    EXPECT_EQ(service.Take(), std::vector<std::string>{"move 2 0 1"});
    EXPECT_EQ(Item(2)->parent(), tree->RootItem());
    EXPECT_EQ(tree->DropTarget(), nullptr);
    // Folders are not dragged, nor anything while the tree is not editable.
    drag(Item(1), Item(2));
    tree->SetEditable(FALSE, TRUE);
    drag(Item(2), Item(1));
    EXPECT_TRUE(service.Take().empty());
}

TEST_F(DocTree, OpeningADocumentHandsItsRecordToTheWhiteboard)
{
    Add(2, 2, 0, "slides.ppt", "10.0.0.1:7000;10.0.0.2:7000");
    Add(1, 1, 0, "folder");
    tree->expandAll();
    DoubleClick(tree->viewport(), At(Item(1)));
    EXPECT_TRUE(service.Take().empty());
    DoubleClick(tree->viewport(), At(Item(2)));
    EXPECT_EQ(service.Take(), std::vector<std::string>{"open 2"});
    EXPECT_EQ(service.opened.password, 0x1002u);
    EXPECT_EQ(service.opened.compress, 1);
    EXPECT_EQ(service.opened.pageCount, 3);
    EXPECT_EQ(service.opened.pageWidth, 800);
    EXPECT_EQ(service.opened.pageHeight, 600);
    EXPECT_EQ(service.openedName, "slides.ppt");
    EXPECT_EQ(service.openedList, "10.0.0.1:7000;10.0.0.2:7000");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.messages, std::vector<UINT>{WM_DOCTREE_USED});
    // Enter on the selected document, and Browse, open it too.
    tree->setCurrentItem(Item(2));
    Key(tree, Qt::Key_Return);
    Command(Item(2), CDocTreeCtrl::kBrowse);
    EXPECT_EQ(service.Take(), (std::vector<std::string>{"open 2", "open 2"}));
    // Not editable: a double click opens nothing.
    tree->SetEditable(FALSE, FALSE);
    DoubleClick(tree->viewport(), At(Item(2)));
    EXPECT_TRUE(service.Take().empty());
}

TEST_F(DocTree, FailedAnswersBecomeErrorCodesForTheMainWindow)
{
    tree->OnAddItem(nullptr, 0, 2, nullptr, 0, 0, 0, 0, "x.doc", nullptr);
    tree->OnDeleteItem(nullptr);
    tree->OnRenameItem(nullptr, nullptr);
    tree->OnMoveItem(nullptr, nullptr, nullptr);
    tree->OnListItems(nullptr, 0);
    EXPECT_EQ(errors.codes, (std::vector<int>{100, 200, 300, 400, 500}));
    // Answers about entries the tree does not hold change nothing.
    tree->OnDeleteItem(K(9).b);
    tree->OnRenameItem(K(9).b, "x");
    tree->OnMoveItem(K(9).b, K(0).b, K(0).b);
    Add(3, 2, 9, "orphan.doc");
    EXPECT_EQ(tree->RootItem()->childCount(), 0);
    EXPECT_EQ(errors.codes.size(), 5u);
}

TEST_F(DocTree, AnswersFromAnotherThreadArriveOnTheUiThread)
{
    std::thread([&] { Add(2, 2, 0, "late.doc"); }).join();
    EXPECT_EQ(Item(2), nullptr);
    const QDeadlineTimer deadline(10000);
    while (!Item(2) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_NE(Item(2), nullptr);
    EXPECT_EQ(Item(2)->text(0), "late.doc");
}

TEST_F(DocTree, UploadsGoIntoTheChosenFolder)
{
    Add(1, 1, 0, "folder");
    std::vector<QString> titles;
    std::string chosen = "/home/alice/plan.pdf";
    CDocTreeCtrl::SetFileChooser([&](QWidget*, const QString& title, const QString& filter) {
        titles.push_back(title);
        EXPECT_TRUE(filter.startsWith("Support Files(*.*) (*.doc *.docx"));
        EXPECT_TRUE(filter.endsWith("All Share Files(*.*) (*)"));
        return chosen;
    });
    Command(Item(1), CDocTreeCtrl::kNewFile);
    panel->OpenFileAndUpload();
    chosen.clear();
    panel->OpenFileAndUpload();
    EXPECT_EQ(titles, std::vector<QString>(3, "Open File..."));
    EXPECT_EQ(service.Take(),
              (std::vector<std::string>{"upload 1 /home/alice/plan.pdf 0 0", "upload 0 /home/alice/plan.pdf 0 0"}));
    EXPECT_EQ(Item(1)->childCount(), 0);
}
