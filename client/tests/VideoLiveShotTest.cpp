// Layouts 1, 2 and 9 with live video, saved for a person to look at (QUVELAN_SHOT_DIR):
// one client receives sixteen members' test-pattern cameras through the real engine and
// the reference servers, with Chinese member names as captions, in Chinese and English.
// Four members are whole clients; the rest are a conference login and a media-control
// object each, which keeps the run light.

#include <gtest/gtest.h>

#include <QApplication>
#include <map>
#include <string>

#include "client/panels/Qdlgbase.h"
#include "client/tests/TextFit.h"
#include "client/tests/VideoLiveSupport.h"
#include "media/control/QVMedia.h"

using namespace maintest;

namespace {

const char* const kNames[] = {"张伟", "李娜", "王芳", "刘洋", "陈静", "杨磊", "赵敏", "黄勇", "周杰",
                              "吴霞", "徐涛", "孙丽", "马超", "朱琳", "胡军", "郭燕", "何平"};
constexpr int kMembers = 17;  // the viewer and sixteen cameras
constexpr int kWholeClients = 4;

class LiveVideoShot : public ::testing::TestWithParam<textfit::Language> {};

}  // namespace

TEST_P(LiveVideoShot, LayoutsShowSixteenLiveCameras)
{
    if (QVMedia_Video_GetDevicesCount() != 1)
        GTEST_SKIP() << "a camera is attached: the test pattern is not the only camera";
    ClientDir dir(GetParam().name);
    logintest::MessageCapture messages;
    Servers servers{{"张伟", "pw"}, {"李娜", "pw"}, {"王芳", "pw"}, {"刘洋", "pw"}, {"陈静", "pw"}, {"杨磊", "pw"},
                    {"赵敏", "pw"}, {"黄勇", "pw"}, {"周杰", "pw"}, {"吴霞", "pw"}, {"徐涛", "pw"}, {"孙丽", "pw"},
                    {"马超", "pw"}, {"朱琳", "pw"}, {"胡军", "pw"}, {"郭燕", "pw"}, {"何平", "pw"}};

    std::vector<std::unique_ptr<QMainFrame>> clients;
    std::vector<std::unique_ptr<CCameraMember>> cameras;
    std::vector<WORD> senders;
    for (int i = 0; i < kWholeClients; ++i) {
        clients.push_back(LoginFrame(servers, kNames[i], "pw"));
        ASSERT_NE(clients.back(), nullptr) << kNames[i];
        if (i > 0)
            senders.push_back(clients.back()->GetMyUserID());
    }
    for (int i = kWholeClients; i < kMembers; ++i) {
        cameras.push_back(videolive::JoinCamera(servers, kNames[i], "pw", 176, 144, 10));
        ASSERT_TRUE(cameras.back()->Ok()) << kNames[i];
        senders.push_back(cameras.back()->UserId());
    }
    QMainFrame& viewer = *clients[0];
    viewer.resize(1280, 800);
    ASSERT_TRUE(WaitUntil([&] {
        for (WORD id : senders) {
            const ST_USER_INFO* member = viewer.FindUser(id);
            if (!member || !(member->bHasVideo & 1))
                return false;
        }
        return viewer.width() == 1280 && viewer.height() == 800;
    }));

    // Sixteen windows are shown (a hidden window's stream is paused).
    viewer.SetLayout(9);
    for (WORD id : senders)
        viewer.RecvVideo(id, true);
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (WORD id : senders) {
                Qdlgbase* window = viewer.FindVideoWindow(id);
                if (!window || !window->HasPicture())
                    return false;
            }
            return true;
        },
        60000))
        << "not every camera reached its window:" <<
        [&] {
            std::string text;
            for (WORD id : senders) {
                Qdlgbase* window = viewer.FindVideoWindow(id);
                text += " " + std::to_string(id) + (window ? (window->HasPicture() ? "=shown" : "=waiting") : "=none");
            }
            return text;
        }();

    for (int id : {1, 2, 9}) {
        viewer.SetLayout(id);
        // Every window the layout shows paints a live picture: its frame number moves on.
        std::map<Qdlgbase*, int> first;
        std::string stuck;
        const bool live = WaitUntil(
            [&] {
                QApplication::processEvents();
                stuck.clear();
                for (WORD sender : senders) {
                    Qdlgbase* window = viewer.FindVideoWindow(sender);
                    if (!window->isVisible() || window->width() < 64)
                        continue;
                    const int shown = ShownFrameNumber(*window);
                    const auto [at, fresh] = first.emplace(window, shown);
                    if (shown < 0 || fresh || at->second == shown) {
                        at->second = at->second < 0 ? shown : at->second;
                        stuck += " " + window->Caption() + "=" + std::to_string(shown);
                    }
                }
                return stuck.empty();
            },
            30000);
        logintest::SaveShot(&viewer, QStringLiteral("video_live_layout_%1_%2").arg(id).arg(GetParam().shot));
        ASSERT_TRUE(live) << "layout " << id << ", not moving:" << stuck;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LiveVideoShot, ::testing::ValuesIn(textfit::kLanguages),
                         [](const auto& info) { return std::string(info.param.shot); });
