/*
 * Exercises the library's exported C functions: creating and destroying the two media-control
 * kinds and the play control, and listing audio codecs, audio devices, video encoders and video
 * devices. The name lookups share one contract: they return the name's length when the index is in
 * range and the buffer holds the name plus its terminating zero, and 0 otherwise. Audio device
 * names are only given after the matching count call has built the device list.
 */
#include <gtest/gtest.h>

#include "media/control/QVMedia.h"

#include <cstdlib>

namespace {

TEST(QVMediaExports, CreateAndDestroyBothClasses)
{
    // Kind 0 is the only one expected to hand out an audio stream; both kinds must be ready at
    // once and have a local video stream.
    for (int lite : {0, 1}) {
        IConfMediaControl* control = QVMedia_CreateMediaControl(lite);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->IsReady());
        EXPECT_EQ(control->GetAudioStream() != nullptr, lite == 0) << "only the main camera's object has audio";
        EXPECT_EQ(control->GetVideoRemote(0x104), nullptr);
        EXPECT_NE(control->GetVideoLocalStream(), nullptr);
        EXPECT_FALSE(control->StartRecvVideo(0, 0, nullptr));
        QVMedia_DestroyMediaControl(control);
    }
    // Destroying a null object must be accepted.
    QVMedia_DestroyMediaControl(nullptr);
}

TEST(QVMediaExports, AudioCodecNamesCountEnabledRowsOnly)
{
    char buf[64];
    unsigned char id = 0xFF;
    ASSERT_EQ(QVMedia_Audio_GetCodecCount(), 4);
    EXPECT_GT(QVMedia_Audio_GetCodecName(0, &id, buf, sizeof buf), 0u);
    EXPECT_NE(id, 0xFF);
    EXPECT_EQ(QVMedia_Audio_GetCodecName(4, &id, buf, sizeof buf), 0u);
    // A one-byte buffer holds only the terminator, so no codec name fits.
    EXPECT_EQ(QVMedia_Audio_GetCodecName(0, &id, buf, 1), 0u);
}

// The library picks its sound system once, from QV_SOUND: here the null device, whose one
// capture and one playback device are "No sound device".
[[maybe_unused]] const bool kNullSound = setenv("QV_SOUND", "null", 1) == 0;

TEST(QVMediaExports, AudioDeviceNamesComeFromTheListTheCountMade)
{
    ASSERT_TRUE(kNullSound);
    struct Case {
        bool capture;
        unsigned index;
        unsigned size;
        int result;
        const char* name;
    };
    // "No sound device" is 15 characters and needs 16 bytes: size 15 gives 0 and size 16 gives 15.
    const Case cases[] = {
        {true, 0, 64, 15, "No sound device"},  {true, 0, 15, 0, nullptr},  // the name does not fit with its end
        {true, 0, 16, 15, "No sound device"},  {true, 1, 64, 0, nullptr},  // index equal to the count
        {false, 0, 64, 15, "No sound device"}, {false, 1, 64, 0, nullptr},
    };
    for (const Case& c : cases) {
        char buf[64] = "untouched";
        const int n = c.capture ? QVMedia_Audio_GetCapDeviceName(c.index, buf, c.size)
                                : QVMedia_Audio_GetPlayDeviceName(c.index, buf, c.size);
        // Before the count calls, every case returns 0, even the ones that succeed later.
        EXPECT_EQ(n, 0) << "no count yet: " << c.capture << " " << c.index;
    }
    ASSERT_EQ(QVMedia_Audio_GetCapDevicesCount(), 1);
    ASSERT_EQ(QVMedia_Audio_GetPlayDevicesCount(), 1);
    for (const Case& c : cases) {
        char buf[64] = "untouched";
        const int n = c.capture ? QVMedia_Audio_GetCapDeviceName(c.index, buf, c.size)
                                : QVMedia_Audio_GetPlayDeviceName(c.index, buf, c.size);
        EXPECT_EQ(n, c.result) << c.capture << " " << c.index << " " << c.size;
        // A refused lookup must leave the buffer as it was.
        EXPECT_STREQ(buf, c.name ? c.name : "untouched") << c.capture << " " << c.index << " " << c.size;
    }
    EXPECT_EQ(QVMedia_Audio_GetCapDeviceName(0, nullptr, 64), 0);
}

TEST(QVMediaExports, VideoEncoderNamesFitOrAreRefused)
{
    char buf[16];
    EXPECT_EQ(QVMedia_Video_GetEncoderCount(), 4);
    // "H264 VBR" is 8 characters, so 8 bytes are refused and 9 are enough.
    EXPECT_EQ(QVMedia_Video_GetEncoderName(2, buf, 8), 0);
    EXPECT_EQ(QVMedia_Video_GetEncoderName(2, buf, 9), 8);
    EXPECT_STREQ(buf, "H264 VBR");
    EXPECT_EQ(QVMedia_Video_GetEncoderName(0, buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "MPEG4 VBR");
    EXPECT_EQ(QVMedia_Video_GetEncoderName(4, buf, sizeof buf), 0);
    // A negative index is refused like one past the end.
    EXPECT_EQ(QVMedia_Video_GetEncoderName(-1, buf, sizeof buf), 0);
    EXPECT_EQ(
        QVMedia_Audio_GetCapDeviceName(static_cast<unsigned>(QVMedia_Audio_GetCapDevicesCount()), buf, sizeof buf), 0);
    QVMedia_DestroyMediaPlayControl(nullptr);
}

TEST(QVMediaExports, PlayControlRefusesIdZeroAndKnowsOnlyStartedMembers)
{
    IMediaPlayControl* player = QVMedia_CreateMediaPlayControl();
    ASSERT_NE(player, nullptr);
    // Id 0 is refused both when starting and when stopping.
    ASSERT_TRUE(player->Init(0));
    EXPECT_FALSE(player->StartRecvVideo(0, nullptr));
    EXPECT_FALSE(player->StopRecvVideo(0));
    EXPECT_TRUE(player->StartRecvVideo(0x104, nullptr));
    EXPECT_NE(player->GetVideoRemote(0x104), nullptr);
    EXPECT_EQ(player->GetVideoRemote(0x108), nullptr);
    const BYTE tooShort[5] = {3, 4, 1, 0, 0};
    // Only checks that a five-byte packet for id 0 returns without fault.
    player->PlayVideoStream(0, tooShort, sizeof tooShort);
    // Unlike id 0, an unknown nonzero id is stopped with success.
    EXPECT_TRUE(player->StopRecvVideo(0x108));  // nobody to stop is no failure
    player->Uninit();
    QVMedia_DestroyMediaPlayControl(player);
}

TEST(QVMediaExports, VideoDevicesEndWithTheTestPatternCamera)
{
    char buf[64];
    const int count = QVMedia_Video_GetDevicesCount();
    ASSERT_GE(count, 1);
    for (int i = 0; i < count; ++i)
        EXPECT_GT(QVMedia_Video_GetDeviceName(i, buf, sizeof buf), 0) << i;
    // The last device's name is 20 characters, so a 20-byte buffer has no room for the terminator.
    EXPECT_EQ(QVMedia_Video_GetDeviceName(count - 1, buf, sizeof buf), 20);
    EXPECT_STREQ(buf, "Quvelan Test Pattern");
    EXPECT_EQ(QVMedia_Video_GetDeviceName(count - 1, buf, 20), 0) << "a name that does not fit is not given";
    EXPECT_EQ(QVMedia_Video_GetDeviceName(count, buf, sizeof buf), 0);
    EXPECT_EQ(QVMedia_Video_GetDeviceName(-1, buf, sizeof buf), 0);
    // A zero-size buffer is refused even for a valid index.
    EXPECT_EQ(QVMedia_Video_GetDeviceName(0, buf, 0), 0);
}

}  // namespace
