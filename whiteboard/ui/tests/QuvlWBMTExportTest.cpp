// The library's two exports: a whiteboard object for a host window that logs in to the
// reference server, and destruction (also of nothing).

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "platform/qtcpc/qtcpc.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/IQuvlDataCtr.h"
#include "whiteboard/tests/WBTestSinks.h"

namespace {

TEST(QuvlWBMT, InitLoginDestroy)
{
    // QApplication keeps references to argc and argv, so they are static to outlive it.
    static int argc = 1;
    static char name[] = "quvlwbmt_export_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Destroying a null object is accepted and returns 1.
    EXPECT_EQ(DestroyQuvlDataCtr(nullptr), 1);

    // qtcpc_Startup runs before the server starts and before any object is made.
    qtcpc_Startup();
    CWBServer server;
    ASSERT_TRUE(server.Start());
    QWidget host;
    IQuvlDataCtr* ctr = InitQuvlDataCtr(&host);
    ASSERT_NE(ctr, nullptr);
    ASSERT_NE(ctr->GetFrame(), nullptr);
    // The frame's widget becomes a child of the host window passed in.
    EXPECT_EQ(ctr->GetFrame()->GetHwnd()->parentWidget(), &host);
    ASSERT_NE(ctr->GetFileTrsMgr(), nullptr);
    // Null login info is refused with 0.
    EXPECT_EQ(ctr->Login(nullptr), 0);
    // The notify sink is set before the real login so the WBN_LOGIN_OK notice is not missed.
    NotifyLog notify;
    ctr->SetNotify(&notify);
    char ip[] = "127.0.0.1";
    ST_WB_LOGIN_INFO info{};
    info.dwUserID = 3;
    info.dwMeetingID = 4;
    info.wPort = server.Port();
    info.lpszServerIP = ip;
    ASSERT_EQ(ctr->Login(&info), 1);
    ASSERT_TRUE(notify.WaitFor(WBN_LOGIN_OK, 0));
    EXPECT_EQ(ctr->Logout(), 1);
    EXPECT_EQ(DestroyQuvlDataCtr(ctr), 1);
}

}  // namespace
