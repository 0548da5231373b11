/*
 * Polls a video window until the frame number read from its pixels moves on. Also builds camera
 * members for the test servers' room from the servers' ports and the shared room settings.
 */
#include "client/tests/VideoLiveSupport.h"

#include "client/panels/Qdlgbase.h"

namespace videolive {

bool WaitForAdvance(Qdlgbase& window, int steps, int timeoutMs)
{
    int first = -1;
    return maintest::WaitUntil(
        [&] {
            const int shown = ShownFrameNumber(window);
            if (shown < 0)
                return false;
            if (first < 0)
                first = shown;
            // Modulo the sixteen bits the blocks carry.
            const int moved = (shown - first + 65536) % 65536;
            // Wrapped distance: a first reading of 65530 and a shown value of 3 give 9, so it
            // counts as ahead; a distance of 32768 or more counts as behind.
            return moved >= steps && moved < 32768;
        },
        timeoutMs);
}

std::unique_ptr<CCameraMember> JoinCamera(maintest::Servers& servers, const std::string& user,
                                          const std::string& password, int width, int height, int frameRate)
{
    return std::make_unique<CCameraMember>(servers.Port(), logintest::kVersion, maintest::kRoomId, servers.AV().Port(),
                                           maintest::kAVPassword, user, password, width, height, frameRate);
}

}  // namespace videolive
