/*
 * Runs FEC-coded frames through CFecDecoder into CFecReceiveThread, which hands them to a render
 * callback, and checks the order and contents of what comes out. The packets come from a real
 * CFecEncoder feeding a capturing sender, so encoder and decoder are tested together. The second
 * test drives the decoder alone to pin when WaitForData wakes a waiting taker.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "FecTestSupport.h"
#include "media/fec/FecReceiveThread.h"

namespace {

struct Renderer {
    // Called with the Renderer as context. The lock guards frames against the test thread, and
    // done is set once the expected count is reached so the test can stop waiting.
    static void Write(void* context, const BYTE* frame, int length)
    {
        auto* self = static_cast<Renderer*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->frames.emplace_back(frame, frame + length);
        if (self->frames.size() == self->expected)
            self->done.Set();
    }
    std::mutex mutex;
    std::vector<Bytes> frames;
    size_t expected = 0;
    qv::CEvent done{true, false};
};

// The packets of the frames coded k + m, the first frame a key frame, the last block sent.
std::vector<Bytes> CodeFrames(int k, int m, const std::vector<Bytes>& frames)
{
    CapturingSender sender;
    CFecEncoder encoder;
    encoder.SetSender(&sender);
    EXPECT_TRUE(encoder.SetParams(k, m));
    for (size_t i = 0; i < frames.size(); ++i)
        encoder.AddFrame(frames[i].data(), static_cast<int>(frames[i].size()), i == 0);
    // Flush sends the last, partly filled block so no frame stays behind in the encoder.
    encoder.Flush();
    return sender.packets;
}

}  // namespace

TEST(FecReceiveThread, PlaysOutEveryRecoveredFrameInOrder)
{
    std::mt19937 rng(21);
    std::vector<Bytes> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(RandomFrame(rng, 1 + static_cast<int>(rng() % 2500)));
    const std::vector<Bytes> packets = CodeFrames(6, 2, frames);

    Renderer renderer;
    renderer.expected = frames.size();
    CFecDecoder decoder;
    // The ini path names a file that does not exist, so the thread runs with no settings read from
    // a file.
    CFecReceiveThread thread(&decoder, &renderer, &Renderer::Write, nullptr,
                             testing::TempDir() + "no_such_tkmeeting.ini");
    ASSERT_TRUE(thread.Start());
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i == 3)
            continue;  // one packet lost: its group is rebuilt
        decoder.OnRecvFecData(packets[i].data(), static_cast<int>(packets[i].size()));
    }
    decoder.Flush();
    // Waits up to 10 s for all 40 frames. Stop comes before the frames are read, so no callback
    // runs during the comparison.
    ASSERT_TRUE(renderer.done.Wait(10000));
    thread.Stop();
    std::lock_guard<std::mutex> lock(renderer.mutex);
    EXPECT_EQ(renderer.frames, frames);
}

TEST(FecReceiveThread, DecoderWakesItsTakerOnlyWhenAFrameIsComplete)
{
    std::mt19937 rng(22);
    const Bytes frame = RandomFrame(rng, 800);  // two blocks
    const std::vector<Bytes> packets = CodeFrames(4, 1, {frame});
    ASSERT_EQ(packets.size(), 2u);

    CFecDecoder decoder;
    decoder.InitFecDec();
    EXPECT_FALSE(decoder.WaitForData(0));
    // Four bytes are one short of the 5-byte packet header, so the decoder drops the packet and no
    // wake follows.
    const BYTE shortPacket[4] = {3, 4, 1, 1};
    decoder.OnRecvFecData(shortPacket, 4);  // dropped
    EXPECT_FALSE(decoder.WaitForData(0));
    decoder.OnRecvFecData(packets[0].data(), static_cast<int>(packets[0].size()));
    EXPECT_FALSE(decoder.WaitForData(0));  // the frame goes on in the next block
    decoder.OnRecvFecData(packets[1].data(), static_cast<int>(packets[1].size()));
    EXPECT_TRUE(decoder.WaitForData(0));
    // The wake was used up by the previous wait, even though the frame is still queued.
    EXPECT_FALSE(decoder.WaitForData(0));  // one wake per completed frame
    const BYTE* out = nullptr;
    int length = 0;
    DWORD timestamp = 0;
    ASSERT_TRUE(decoder.GetFrame(&out, &length, &timestamp));
    EXPECT_EQ(Bytes(out, out + length), frame);
    EXPECT_FALSE(decoder.GetFrame(&out, &length, &timestamp));
    // WakeWaiter wakes a taker even when there is nothing to take.
    decoder.WakeWaiter();
    EXPECT_TRUE(decoder.WaitForData(0));
}
