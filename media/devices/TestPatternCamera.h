#pragma once
// The built-in test-pattern camera: an in-process video device that draws the test
// pattern (TestPattern.h) at the frame rate it is asked for, in I420, YV12, YUY2 or UYVY
// at any even size from 32x32 to 1920x1088. Its descriptor is a timerfd that ticks at the
// frame rate; a dequeue draws the next frame (frames missed while nobody dequeued are
// skipped, the frame number counts frames delivered).
//
// The caption (member name) and the clock for the time line are process-wide.

#include <string>

#include "media/devices/V4l2VirtualDevice.h"
#include "platform/Clock.h"

class CTestPatternCamera final : public CV4l2VirtualDevice {
public:
    static constexpr const char* kCardName = "Quvelan Test Pattern";
    static constexpr const char* kNode = "quvelan:testpattern";

    CTestPatternCamera();

    // The name drawn on every frame (UTF-8).
    static void SetMemberName(const std::string& name);
    static std::string MemberName();

protected:
    int CreateHandle() override;
    void OnStreamOn(const v4l2_fract& timePerFrame) override;
    void OnStreamOff() override;
    bool ProduceFrame(std::uint8_t* data, std::size_t capacity, std::uint32_t* bytesUsed) override;

private:
    std::uint32_t m_frameNumber = 0;  // m_lock
};

class CV4l2VirtualIo;
// The device layer that holds the test-pattern camera (a new camera per open).
CV4l2VirtualIo& TestPatternIo();
