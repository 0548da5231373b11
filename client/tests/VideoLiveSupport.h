#pragma once
// What the live-video tests share: the frame number shown in a video window's pixels, and
// members of the test servers' room that send the test-pattern camera.

#include <memory>
#include <string>

#include "client/tests/CameraMember.h"
#include "client/tests/MainTestEnv.h"
#include "client/tests/ShownFrame.h"

class Qdlgbase;

namespace videolive {

// Whether the window shows a readable frame number that moves on: it notes the first it
// reads and waits (events flowing) until one further on by at least `steps` is shown.
bool WaitForAdvance(Qdlgbase& window, int steps, int timeoutMs = 30000);

// A member of the room's test servers that sends its test-pattern camera.
std::unique_ptr<CCameraMember> JoinCamera(maintest::Servers& servers, const std::string& user,
                                          const std::string& password, int width = 352, int height = 288,
                                          int frameRate = 15);

}  // namespace videolive
