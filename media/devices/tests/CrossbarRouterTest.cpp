// Crossbar routing over V4L2 inputs: a capture card's tuner, composite and S-Video inputs
// become three routes named by connector; a USB camera has no router; names truncate.

#include <gtest/gtest.h>

#include <memory>

#include "media/devices/CrossbarRouter.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/FakeV4l2Device.h"

namespace {

// Registers the fake device under a path in the virtual I/O and opens it; the test keeps the
// shared device to add inputs and to read back the selected input.
struct OpenDevice {
    CV4l2VirtualIo io;
    std::shared_ptr<CFakeV4l2Device> device = std::make_shared<CFakeV4l2Device>("card");
    int fd = -1;
    void Open()
    {
        io.AddDevice("/dev/video0", device);
        fd = io.Open("/dev/video0");
        // A failing ASSERT here returns from Open only, so the calling test goes on with fd still
        // -1; the destructor then skips Close.
        ASSERT_GE(fd, 0);
    }
    ~OpenDevice()
    {
        if (fd >= 0)
            io.Close(fd);
    }
};

TEST(CrossbarRouter, CaptureCardListsItsVideoInputsByConnector)
{
    OpenDevice d;
    d.device->AddInput({"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL});
    d.device->AddInput({"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL});
    d.device->AddInput({"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL});
    d.Open();
    int result = 1;
    CCrossbarRouter router(d.io, d.fd, &result);
    ASSERT_EQ(result, CCrossbarRouter::kOk);
    int count = 0;
    ASSERT_EQ(router.GetInputCount(&count), CCrossbarRouter::kOk);
    ASSERT_EQ(count, 3);
    const char* names[] = {"Video Tuner", "Video Composite", "Video SVideo"};
    for (int i = 0; i < 3; ++i) {
        char name[64];
        ASSERT_EQ(router.GetInputName(i, name, sizeof name), CCrossbarRouter::kOk);
        EXPECT_STREQ(name, names[i]);
        int type = 0;
        EXPECT_EQ(router.GetInputType(i, &type), CCrossbarRouter::kOk);
        // Types are the connector numbers of the table further down: tuner 1, composite 2, S-Video
        // 3.
        EXPECT_EQ(type, i + 1);
    }
    EXPECT_EQ(router.SetInputIndex(2), CCrossbarRouter::kOk);
    EXPECT_EQ(d.device->CurrentInput(), 2);
    // Index 3 is one past the three inputs, so it is refused and the device stays on input 2.
    EXPECT_EQ(router.SetInputIndex(3), CCrossbarRouter::kFail);
    EXPECT_EQ(d.device->CurrentInput(), 2);

    char small[6];
    ASSERT_EQ(router.GetInputName(0, small, sizeof small), CCrossbarRouter::kOk);
    // A 6-byte buffer holds five characters and the terminator, so "Video Tuner" is cut to
    // "Video".
    EXPECT_STREQ(small, "Video");
    EXPECT_EQ(router.GetInputName(3, small, sizeof small), CCrossbarRouter::kFail);
    // A null or zero-length name buffer gives kFail, while a null count pointer, two checks on,
    // gives kPointer.
    EXPECT_EQ(router.GetInputName(0, nullptr, 6), CCrossbarRouter::kFail);
    EXPECT_EQ(router.GetInputName(0, small, 0), CCrossbarRouter::kFail);
    EXPECT_EQ(router.GetInputCount(nullptr), CCrossbarRouter::kPointer);
    int type = 0;
    EXPECT_EQ(router.GetInputType(5, &type), CCrossbarRouter::kFail);
}

TEST(CrossbarRouter, UsbCameraHasNoRouter)
{
    OpenDevice d;
    d.device->AddInput({"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0});
    d.Open();
    int result = 0;
    CCrossbarRouter router(d.io, d.fd, &result);
    // A single camera input with no video standard yields no router: the constructor reports kFail
    // and the count reads 0.
    EXPECT_EQ(result, CCrossbarRouter::kFail);
    int count = -1;
    router.GetInputCount(&count);
    EXPECT_EQ(count, 0);
}

struct ConnectorCase {
    unsigned type;
    const char* name;
    int connector;
    const char* shown;
};

TEST(CrossbarRouter, ConnectorTypeFromInputTypeAndName)
{
    // A tuner type decides alone, whatever the name; for camera-type inputs the name picks the
    // connector, and "Camera 1" gives 11, shown as USB.
    const ConnectorCase cases[] = {
        {V4L2_INPUT_TYPE_TUNER, "Anything", 1, "Video Tuner"},
        {V4L2_INPUT_TYPE_CAMERA, "Composite0", 2, "Video Composite"},
        {V4L2_INPUT_TYPE_CAMERA, "CVBS In", 2, "Video Composite"},
        {V4L2_INPUT_TYPE_CAMERA, "S-Video", 3, "Video SVideo"},
        {V4L2_INPUT_TYPE_CAMERA, "SVideo 2", 3, "Video SVideo"},
        {V4L2_INPUT_TYPE_CAMERA, "VGA", 4, "Video RGB"},
        {V4L2_INPUT_TYPE_CAMERA, "Component YPbPr", 5, "Video YRYBY"},
        {V4L2_INPUT_TYPE_CAMERA, "SDI 1", 6, "Video SerialDigital"},
        {V4L2_INPUT_TYPE_CAMERA, "HDMI", 7, "Video ParallelDigital"},
        {V4L2_INPUT_TYPE_CAMERA, "Camera 1", 11, "Video USB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCrossbarRouter::ConnectorType(c.type, c.name), c.connector) << c.name;
        EXPECT_STREQ(CCrossbarRouter::ConnectorName(c.connector), c.shown);
    }
    // ConnectorName also covers audio connector numbers; 14 and 0 have no name and give "Unknown".
    EXPECT_STREQ(CCrossbarRouter::ConnectorName(4098), "Audio Mic");
    EXPECT_STREQ(CCrossbarRouter::ConnectorName(4105), "Audio Decoder");
    EXPECT_STREQ(CCrossbarRouter::ConnectorName(14), "Unknown");
    EXPECT_STREQ(CCrossbarRouter::ConnectorName(0), "Unknown");
}

}  // namespace
