// Events that other threads report reach the main frame as typed queued calls and are
// handled on the UI thread, each event with its text.

#include <gtest/gtest.h>

#include <functional>
#include <QCoreApplication>
#include <thread>

#include "client/panels/DlgUserOnlinePopup.h"
#include "client/tests/MainTestEnv.h"

using namespace maintest;

namespace {

struct EventCase {
    const char* name;
    std::function<void(QMainFrame&)> report;  // called on another thread
    const char* text;                         // the status line, or null for none
};

void PrintTo(const EventCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameEvent : public ::testing::TestWithParam<EventCase> {
protected:
    void SetUp() override
    {
        frame = std::make_unique<OfflineFrame>();
        frame->Create();
        // The start-up step (device status lines) runs on its own timer: let it finish
        // before a case counts the lines its event adds.
        ASSERT_TRUE(WaitUntil([&] { return frame->LayoutPopup() != nullptr; }));
    }
    ClientDir dir;
    logintest::MessageCapture messages;
    std::unique_ptr<QMainFrame> frame;
};

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_P(FrameEvent, ReportedOnAnotherThreadHandledOnTheUiThread)
{
    const EventCase& c = GetParam();
    const std::size_t before = History(*frame).size();
    std::thread([&] {
        c.report(*frame);
        // A marker behind it: the queue keeps the order of posting.
        frame->OnStopSendAudio(TRUE);
    }).join();
    ASSERT_TRUE(WaitUntil([&] { return Count(History(*frame), "停止发送音频成功") == 1; }));
    const std::string added = History(*frame).substr(before);
    if (c.text)
        EXPECT_NE(added.find(c.text), std::string::npos) << added;
    else
        EXPECT_EQ(Count(added, "系统消息"), 1) << added;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FrameEvent,
    ::testing::Values(
        EventCase{"AvLoginOk", [](QMainFrame& f) { f.OnLoginMediaServer(TRUE); }, "登录音视频服务器成功"},
        EventCase{"AvLoginFailed", [](QMainFrame& f) { f.OnLoginMediaServer(FALSE); }, "登录音视频服务器失败"},
        EventCase{"DataLinkRelay", [](QMainFrame& f) { f.OnLoginStreamServer(FALSE); }, "经服务器中转"},
        EventCase{"StartVideoFailed", [](QMainFrame& f) { f.OnStartSendVideo(9, FALSE); }, "开始发送视频失败"},
        EventCase{"FileRename", [](QMainFrame& f) { f.OnError(3, 0); }, "重命名文档失败"},
        EventCase{"FileCodeZero", [](QMainFrame& f) { f.OnError(0, 0); }, nullptr},
        EventCase{"FileCodeSix", [](QMainFrame& f) { f.OnError(6, 0); }, nullptr},
        EventCase{"DataServerOk", [](QMainFrame& f) { f.OnNotify(2, 0); }, "登录数据服务器成功"},
        EventCase{"ScreenLoginFailed", [](QMainFrame& f) { f.ScreenShareController().OnLogin(7); },
                  "登录屏幕广播服务器失败 Err=7"},
        EventCase{"ScreenSendOther", [](QMainFrame& f) { f.ScreenShareController().OnControlStatus(1, 0); }, nullptr},
        EventCase{"StreamReconnectFailed", [](QMainFrame& f) { f.MediaShareController().OnNetEvent(6, 0); },
                  "重新连接失败"},
        EventCase{"StreamUnknown", [](QMainFrame& f) { f.MediaShareController().OnNetEvent(9, 0); }, nullptr}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(FrameEventOnline, MemberOnlinePopupSitsAtTheBottomRightCorner)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    OfflineFrame frame;
    frame.Create();
    frame.setGeometry(0, 0, 1024, 768);
    ST_USER_INFO user{};
    user.wUserID = 12;
    std::snprintf(user.szUserName, sizeof(user.szUserName), "carol");
    frame.OnUserAdd(&user);
    ASSERT_TRUE(WaitUntil([&] { return frame.OnlinePopup()->isVisible(); }));
    EXPECT_EQ(frame.OnlinePopup()->UserName(), "carol");
    const QRect at = frame.OnlinePopup()->geometry();
    EXPECT_EQ(at, QRect(824, 668, 200, 100));
}

// A feature's report queued on another thread is dropped with the frame, not run on it.
TEST(FrameEventDropped, ReportsQueuedByTheFeaturesGoWithTheFrame)
{
    ClientDir dir;
    logintest::MessageCapture messages;
    auto frame = std::make_unique<OfflineFrame>();
    frame->Create();
    std::thread([&] {
        frame->MediaShareController().OnNetEvent(2, 0);
        frame->ScreenShareController().OnLinkStatus(2, 0);
        frame->ScreenShareController().OnLogin(0);
    }).join();
    frame.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}
