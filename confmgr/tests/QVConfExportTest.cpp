// The shared library's two exports, used as the client uses them.

#include <gtest/gtest.h>

#include "confmgr/IConfManager.h"

TEST(QVConfExportTest, CreateAndDestroy)
{
    QV_DestroyConfManager(nullptr);
    IConfManager* manager = QV_CreateConfManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetUserManager()->GetUserCount(), 0);
    EXPECT_EQ(+manager->GetConfInfo()->wUserID, 0);
    EXPECT_EQ(manager->PollRecv(), -1);
    manager->CloseConf();
    EXPECT_EQ(manager->PollRecv(), -1);
    QV_DestroyConfManager(manager);
}
