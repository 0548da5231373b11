// A real camera, where the machine has one: the first V4L2 capture device opens at
// 640x480 through libv4l2 and delivers whole frames of the connected format.

#include <gtest/gtest.h>

#include "media/devices/DSCapture.h"
#include "media/devices/V4l2SystemIo.h"
#include "media/devices/tests/CaptureRecorder.h"

namespace {

TEST(RealDevice, FirstCameraStreamsFrames)
{
    CCaptureRecorder capture(&CV4l2SystemIo::Instance());
    if (capture.DevicesCount() < 2)
        GTEST_SKIP() << "no V4L2 capture device (/dev/video*) on this machine";
    char name[256];
    ASSERT_GT(capture.DevicesName(0, name, sizeof name), 0);
    const ST_CAPTURE_PARAM param{0, 640, 480, 25, 0};
    ASSERT_EQ(capture.StartCapture(&param), 1) << name;
    ASSERT_TRUE(capture.WaitFrames(5)) << name;
    capture.StopCapture();
    for (long length : capture.Lengths())
        EXPECT_EQ(length, static_cast<long>(capture.CaptureFormat().biSizeImage));
    EXPECT_GT(capture.GetSizeCount(), 0);
}

}  // namespace
