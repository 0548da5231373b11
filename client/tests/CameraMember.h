#pragma once
// A member of the room without a window, for live-video tests and benchmarks: a
// conference login on a thread of its own and a media-control object capturing the
// test-pattern camera, which sends once the audio/video server says somebody receives it.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/WinTypes.h"

class IConfManager;
class CVideoLocalCamera;
class IConfMediaControl;

class CCameraMember {
public:
    // Logs user into room roomId of the conference server on 127.0.0.1:confPort (client
    // version `version`) and starts sending through the audio/video server at avPort.
    CCameraMember(WORD confPort, const char* version, DWORD roomId, WORD avPort, DWORD avPassword,
                  const std::string& user, const std::string& password, int width, int height, int frameRate);
    ~CCameraMember();
    CCameraMember(const CCameraMember&) = delete;
    CCameraMember& operator=(const CCameraMember&) = delete;

    bool Ok() const { return m_ok; }
    WORD UserId() const { return m_userId; }

private:
    void Poll();

    IConfManager* m_manager = nullptr;
    IConfMediaControl* m_control = nullptr;
    std::unique_ptr<CVideoLocalCamera> m_camera;
    WORD m_userId = 0;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::thread m_poller;
};
