/*
 * Logs a member into a conference room on the local server and sends the test-pattern camera
 * through a media-control object, while a background thread drains the room's traffic until
 * destruction. The constructor goes step by step (manager, server connection, room list, room
 * login, user id, media control, camera capture, media-server login, device info, poller), and any
 * failure returns early with m_ok left false. Whatever was created by then is released by the
 * destructor, which stops and joins the poller before the media control and the manager are
 * destroyed.
 */
#include "client/tests/CameraMember.h"

#include "client/devices/VideoLocalCamera.h"
#include "common/Md5.h"
#include "confmgr/IConfManager.h"
#include "media/control/IConfMediaControl.h"
#include "media/control/IConfMediaNotify.h"
#include "media/control/QVMedia.h"

namespace {
// The sender needs no answers.
class QuietMediaNotify : public IConfMediaNotify {
public:
    void OnLoginMediaServer(BOOL) override {}
    void OnLoginStreamServer(BOOL) override {}
    void OnStartSendVideo(WORD, BOOL) override {}
    void OnChangeVideoSize(WORD, WORD) override {}
    void OnStopSendVideo(WORD, BOOL) override {}
    void OnStartSendAudio(BOOL) override {}
    void OnStopSendAudio(BOOL) override {}
};
// A single instance shared by every CCameraMember; all of its callbacks ignore the event.
QuietMediaNotify g_quiet;
}  // namespace

CCameraMember::CCameraMember(WORD confPort, const char* version, DWORD roomId, WORD avPort, DWORD avPassword,
                             const std::string& user, const std::string& password, int width, int height, int frameRate)
{
    m_manager = QV_CreateConfManager();
    if (m_manager == nullptr)
        return;
    char serverVersion[20] = {};
    ST_SERVER_ADDR* servers = nullptr;
    ST_CONF_LIST_ITEM* rooms = nullptr;
    int count = 0;
    // The server is given the MD5 hex digest of the password, both when listing rooms and when
    // logging in.
    const std::string digest = Md5Hex(password);
    if (m_manager->ConnectServer("127.0.0.1", confPort, version, serverVersion, &servers) < 0 ||
        m_manager->GetConfList(user.c_str(), digest.c_str(), &rooms, &count) != 0 ||
        m_manager->LoginConf(roomId, user.c_str(), digest.c_str(), 0) != 0)
        return;
    // The room list only had to be fetched successfully; it is freed as soon as the login has
    // succeeded.
    m_manager->FreeConfList();
    // With no conference info the user id stays 0, which ends the constructor before any media
    // setup.
    m_userId = m_manager->GetConfInfo() ? m_manager->GetConfInfo()->wUserID : 0;
    m_control = QVMedia_CreateMediaControl(1);
    if (m_userId == 0 || m_control == nullptr)
        return;
    m_control->SetNotify(&g_quiet);
    m_camera = std::make_unique<CVideoLocalCamera>(m_control->GetVideoLocalStream());
    // The test-pattern camera is the last device; H.264 at a modest rate.
    if (m_control->GetVideoLocalStream() == nullptr ||
        !m_camera->StartCapture(QVMedia_Video_GetDevicesCount() - 1, 2, 0, frameRate, 85, 256, 85, 512, 0, width,
                                height))
        return;
    m_control->LoginMediaServer(m_userId, "127.0.0.1", avPort, avPassword);
    m_manager->UpdateDeviceInfo(0, 1, 1, 0, 0, 0);
    // The poller starts only once every earlier step has succeeded, and m_ok is set after it, so
    // Ok() being true means the thread is running.
    m_poller = std::thread([this] { Poll(); });
    m_ok = true;
}

CCameraMember::~CCameraMember()
{
    // The flag is set before joining so that Poll's loop exits; joinable() is false when the
    // constructor returned before starting the thread.
    m_stop = true;
    if (m_poller.joinable())
        m_poller.join();
    if (m_control) {
        if (m_control->GetVideoLocalStream())
            m_camera->StopCapture();
        m_control->LogoutMediaServer();
        QVMedia_DestroyMediaControl(m_control);
    }
    if (m_manager) {
        m_manager->CloseConf();
        QV_DestroyConfManager(m_manager);
    }
}

void CCameraMember::Poll()
{
    // Drains what the room sends; the manager's poll waits up to 50 ms.
    while (!m_stop)
        if (m_manager->PollRecv() < 0)
            return;
}
