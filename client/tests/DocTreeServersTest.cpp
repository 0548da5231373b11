// Two members with the reference conference, whiteboard and file servers: a picture one
// uploads with the Upload command goes into the shared folder, shows in the uploader's
// tree from the server's answer and in the other member's tree after a refresh.

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

#include "client/panels/DlgFileList.h"
#include "client/panels/DocTreeCtrl.h"
#include "client/main/ControlPanelHost.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/WBHostInput.h"
#include "platform/tests/TempDir.h"

using namespace maintest;

namespace {

QTreeWidgetItem* Named(CDocTreeCtrl* tree, const QString& name)
{
    QTreeWidgetItem* root = tree->RootItem();
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == name)
            return root->child(i);
    return nullptr;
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
