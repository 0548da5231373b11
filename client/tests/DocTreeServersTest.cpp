// Two members with the reference conference, whiteboard and file servers: a picture one
// uploads with the Upload command goes into the shared folder, shows in the uploader's
// tree from the server's answer and in the other member's tree after a refresh; so does a
// folder moved, with what it holds, under a folder made after it.

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>

#include "client/panels/DlgFileList.h"
#include "client/panels/DocTreeCtrl.h"
#include "client/main/ControlPanelHost.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/WBHostInput.h"
#include "platform/tests/TempDir.h"
#include "whiteboard/IFileTrsMgr.h"

using namespace maintest;

namespace {

// The child of parent (the root when null) with the label.
QTreeWidgetItem* Named(CDocTreeCtrl* tree, const QString& name, QTreeWidgetItem* parent = nullptr)
{
    QTreeWidgetItem* in = parent ? parent : tree->RootItem();
    for (int i = 0; in && i < in->childCount(); ++i)
        if (in->child(i)->text(0) == name)
            return in->child(i);
    return nullptr;
}

// What the tree shows under the root, depth first, one indented label a line.
std::string Outline(QTreeWidgetItem* parent, int depth = 0)
{
    std::string out;
    for (int i = 0; i < parent->childCount(); ++i) {
        out += std::string(std::size_t(depth) * 2, ' ') + parent->child(i)->text(0).toStdString() + "\n";
        out += Outline(parent->child(i), depth + 1);
    }
    return out;
}

}  // namespace

TEST(DocTreeServers, UploadedPictureAppearsInBothMembersTrees)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    wbhost::WhiteboardRoomPair room;
    ASSERT_NO_FATAL_FAILURE(room.Enter(true));
    std::unique_ptr<QMainFrame>& alice = room.alice;
    std::unique_ptr<QMainFrame>& bob = room.bob;
    CDlgFileList* listA = alice->findChild<CDlgFileList*>();
    CDlgFileList* listB = bob->findChild<CDlgFileList*>();
    ASSERT_TRUE(listA && listB);

    qv::test::TempDir docs;
    const std::string photo = docs / "Photo.jpg";
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(photo), "JPG"));
    CDocTreeCtrl::SetFileChooser([&](QWidget*, const QString&, const QString&) { return photo; });
    alice->ControlPanelHost().UploadDocument();
    CDocTreeCtrl::SetFileChooser({});

    ASSERT_TRUE(WaitUntil([&] { return Named(listA->Tree(), "Photo.jpg") != nullptr; }));
    const ST_DOC_ENTRY uploaded = *listA->Tree()->Record(Named(listA->Tree(), "Photo.jpg"));
    EXPECT_EQ(uploaded.kind, kDocKindDocument);
    EXPECT_EQ(uploaded.pageCount, 1);
    EXPECT_FALSE(uploaded.serverList.empty());

    listB->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return Named(listB->Tree(), "Photo.jpg") != nullptr; }));
    const ST_DOC_ENTRY listed = *listB->Tree()->Record(Named(listB->Tree(), "Photo.jpg"));
    EXPECT_EQ(std::memcmp(listed.key, uploaded.key, 16), 0);
    EXPECT_EQ(listed.pageCount, 1);
    EXPECT_EQ(listed.password, uploaded.password);
}

// Folder A with a picture in it, then folder B, then A moved under B: the server once listed
// A and its picture before B, and the other member's tree, which left out what came before
// its folder, lost A and the picture at his next refresh.
TEST(DocTreeServers, AFolderMovedUnderALaterFolderStaysInTheOtherMembersTree)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    wbhost::WhiteboardRoomPair room;
    ASSERT_NO_FATAL_FAILURE(room.Enter(true));
    CDocTreeCtrl* treeA = room.alice->findChild<CDlgFileList*>()->Tree();
    CDocTreeCtrl* treeB = room.bob->findChild<CDlgFileList*>()->Tree();
    IFileTrsMgr* service = treeA->FileTrsMgr();
    ASSERT_NE(service, nullptr);
    const BYTE top[16] = {};

    qv::test::TempDir docs;
    const std::string photo = docs / "Photo.jpg";
    QImage picture(240, 160, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(photo), "JPG"));
    service->NewFolder(top, "A");
    ASSERT_TRUE(WaitUntil([&] { return Named(treeA, "A") != nullptr; }));
    const ST_DOC_ENTRY a = *treeA->Record(Named(treeA, "A"));
    ASSERT_EQ(service->UploadFile(a.key, photo.c_str(), 0, FALSE), 1);
    ASSERT_TRUE(WaitUntil([&] { return Named(treeA, "Photo.jpg", Named(treeA, "A")) != nullptr; }));
    service->NewFolder(top, "B");
    ASSERT_TRUE(WaitUntil([&] { return Named(treeA, "B") != nullptr; }));
    const ST_DOC_ENTRY b = *treeA->Record(Named(treeA, "B"));
    service->MoveDoc(a.key, top, b.key);
    ASSERT_TRUE(WaitUntil([&] { return Named(treeA, "A", Named(treeA, "B")) != nullptr; }));

    room.bob->findChild<CDlgFileList*>()->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return Named(treeB, "B") != nullptr; }));
    EXPECT_EQ(Outline(treeB->RootItem()), "B\n  A\n    Photo.jpg\n");
    EXPECT_EQ(room.wb->Folder(maintest::kRoomId).size(), 3u);
}
