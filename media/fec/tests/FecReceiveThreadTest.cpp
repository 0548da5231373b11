#include <gtest/gtest.h>

#include <mutex>

#include "FecTestSupport.h"
#include "media/fec/FecReceiveThread.h"

namespace {

struct Renderer {
    static void Write(void* context, const BYTE* frame, int length)
    {
        auto* self = static_cast<Renderer*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.emplace_back(frame, frame + length);
        if (self->frames.size() == self->expected) self->done.Set();
    }
    std::mutex mutex;
    std::vector<Bytes> frames;
    size_t expected = 0;
    qv::CEvent done{true, false};
};

}  // namespace

TEST(FecReceiveThread, PlaysOutEveryRecoveredFrameInOrder)
{
    std::mt19937 rng(21);
    CapturingSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    ASSERT_TRUE(encoder.SetParams(6, 2));
    std::vector<Bytes> frames;
    for (int i = 0; i < 40; ++i) {
        frames.push_back(RandomFrame(rng, 1 + static_cast<int>(rng() % 2500)));
        encoder.AddFrame(frames.back().data(), static_cast<int>(frames.back().size()), i == 0);
    }
    const BYTE closing = 0;
    encoder.AddFrame(&closing, 1, TRUE);

    Renderer renderer;
    renderer.expected = frames.size();
    CFecDecoder decoder;
    CFecReceiveThread thread(&decoder, &renderer, &Renderer::Write, nullptr,
                             testing::TempDir() + "no_such_tkmeeting.ini");
    ASSERT_TRUE(thread.Start());
    for (size_t i = 0; i < sender.packets.size(); ++i) {
        if (i == 3) continue;  // one packet lost: its group is rebuilt
        decoder.OnRecvFecData(sender.packets[i].data(), static_cast<int>(sender.packets[i].size()));
    }
    decoder.Flush();
    ASSERT_TRUE(renderer.done.Wait(10000));
    thread.Stop();
    std::lock_guard<std::mutex> lock(renderer.mutex);
    EXPECT_EQ(renderer.frames, frames);
}

TEST(FecReceiveThread, DecoderWakesItsTakerOnlyWhenAFrameIsComplete)
{
    std::mt19937 rng(22);
    CapturingSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    ASSERT_TRUE(encoder.SetParams(4, 1));
    const Bytes frame = RandomFrame(rng, 800);  // two blocks
    encoder.AddFrame(frame.data(), static_cast<int>(frame.size()), TRUE);
    encoder.Flush();
    ASSERT_EQ(sender.packets.size(), 2u);

    CFecDecoder decoder;
    decoder.InitFecDec();
    EXPECT_FALSE(decoder.WaitForData(0));
    const BYTE shortPacket[4] = {3, 4, 1, 1};
    decoder.OnRecvFecData(shortPacket, 4);  // dropped
    EXPECT_FALSE(decoder.WaitForData(0));
    decoder.OnRecvFecData(sender.packets[0].data(), static_cast<int>(sender.packets[0].size()));
    EXPECT_FALSE(decoder.WaitForData(0));  // the frame goes on in the next block
    decoder.OnRecvFecData(sender.packets[1].data(), static_cast<int>(sender.packets[1].size()));
    EXPECT_TRUE(decoder.WaitForData(0));
    EXPECT_FALSE(decoder.WaitForData(0));  // one wake per completed frame
    const BYTE* out = nullptr;
    int length = 0;
    DWORD timestamp = 0;
    ASSERT_TRUE(decoder.GetFrame(&out, &length, &timestamp));
    EXPECT_EQ(Bytes(out, out + length), frame);
    EXPECT_FALSE(decoder.GetFrame(&out, &length, &timestamp));
    decoder.WakeWaiter();
    EXPECT_TRUE(decoder.WaitForData(0));
}
