// The local camera's sending path: camera frames through the one-frame queue, smoothing,
// previews, decimation and the encoder to the send callback, and what a peer decodes of
// them; restarts, resets and stops that never hang.

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "media/devices/TestPattern.h"
#include "media/devices/V4l2VirtualIo.h"
#include "media/devices/tests/FakeV4l2Device.h"
#include "media/imgfx/ImgFx.h"
#include "media/packets/VideoFragmenter.h"
#include "media/packets/VideoFrameHeader.h"
#include "media/packets/VideoReassembler.h"
#include "media/video/VideoCapEncDS.h"
#include "media/video/VideoCodecFactory.h"

namespace {

// Limit for every wait in this file, in milliseconds.
constexpr int kLimitMs = 20000;  // generous: a loaded 2-core machine under the sanitizers

struct SentFrame {
    std::vector<BYTE> bytes;
    int key;
};

// What the send callback received; optionally holds the worker inside the callback.
class SendLog {
public:
    // `user` is the SendLog given when the capture was made; the frame bytes arrive as chars and
    // are copied as BYTEs.
    static void Callback(void* user, const char* frame, int length, int key)
    {
        static_cast<SendLog*>(user)->Add(reinterpret_cast<const BYTE*>(frame), length, key);
    }
    // Runs on the worker: it copies the frame and wakes waiters, then waits while `m_hold` is set,
    // so Hold(true) keeps the worker inside the send callback until released; the wait lets go of
    // the lock, so WaitFor and Frames still work meanwhile.
    void Add(const BYTE* f, int length, int key)
    {
        std::unique_lock lock(m_lock);
        m_frames.push_back({std::vector<BYTE>(f, f + length), key});
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_hold; });
    }
    // True once at least `count` frames have arrived; false after kLimitMs.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return m_frames.size() >= count; });
    }
    // The notify makes a held Add check `m_hold` again and return once it is cleared.
    void Hold(bool hold)
    {
        std::lock_guard lock(m_lock);
        m_hold = hold;
        m_changed.notify_all();
    }
    // A copy taken under the lock, safe to read while the worker goes on adding.
    std::vector<SentFrame> Frames()
    {
        std::lock_guard lock(m_lock);
        return m_frames;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SentFrame> m_frames;
    bool m_hold = false;
};

// A preview that keeps what it was given.
class RecordingPreview final : public IVideoPreview {
public:
    // Shared by the test and every preview the factory makes, so it outlives previews the capture
    // destroys; each method locks it because previews are called from the worker thread.
    struct Log {
        std::mutex lock;
        std::vector<BITMAPINFOHEADER> starts;
        std::vector<std::vector<BYTE>> frames;
        int stops = 0;
        std::vector<std::string> texts;
    };
    explicit RecordingPreview(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    int Start(const BITMAPINFOHEADER& f) override
    {
        std::lock_guard l(m_log->lock);
        m_log->starts.push_back(f);
        // Kept so GetFormat reports the format the preview was last started with.
        m_format = f;
        return 1;
    }
    void Stop() override
    {
        std::lock_guard l(m_log->lock);
        ++m_log->stops;
    }
    int WriteData(const BYTE* frame, int length) override
    {
        std::lock_guard l(m_log->lock);
        m_log->frames.emplace_back(frame, frame + length);
        return 1;
    }
    // Distinct answers let the tests see that a call reached this preview and with which argument:
    // 1 to enable, 2 to disable, 1 for a non-empty rectangle.
    int EnableRender(int enable) override { return enable ? 1 : 2; }
    int SetDrawRect(const VideoRect* r) override { return r && r->right > r->left ? 1 : 2; }
    int SetText(const char* t) override
    {
        std::lock_guard l(m_log->lock);
        m_log->texts.emplace_back(t);
        return 1;
    }
    // SetLogo gives placement + 10, AddText its x, AddLogo its y and Snapshot 7, so a placement of
    // 3 comes back as 13 and x 42 as 42.
    int SetLogo(const char*, int placement) override { return placement + 10; }
    int AddText(const char*, int x, int) override { return x; }
    int AddLogo(const char*, int, int y) override { return y; }
    int Snapshot(const char*) override { return 7; }
    void SetSink(void* user, IVideoFrameSink*) override { m_sinkUser = user; }
    int GetFormat(BITMAPINFOHEADER* f) override
    {
        *f = m_format;
        return 1;
    }

private:
    std::shared_ptr<Log> m_log;
    BITMAPINFOHEADER m_format{};
    void* m_sinkUser = nullptr;
};

// A capture-and-send request with fixed quality 60, bit rate 400000 and a key frame every 5
// frames; a maximum bit rate of 0 is the default.
ST_CAPENC_PARAM Request(int device, int w, int h, int codecRow, int frameRate = 15, int maxBitRate = 0)
{
    ST_CAPENC_PARAM p{};
    p.nDevice = device;
    p.nWidth = w;
    p.nHeight = h;
    p.nInput = 0;
    p.nCodec = codecRow;
    p.EncodeMode = 0;
    p.nFrameRate = frameRate;
    p.nVBRQuqlity = 60;
    p.nBitRate = 400000;
    p.nMaxBitRate = maxBitRate;
    p.nKeyFrameInterval = 5;
    p.nComplexity = 1;
    return p;
}

// A camera whose frames the test hands over, one at a time, through the capture thread.
struct FakeCamera {
    CV4l2VirtualIo io;
    std::shared_ptr<CFakeV4l2Device> device = std::make_shared<CFakeV4l2Device>("Test Camera");
    FakeCamera()
    {
        // Both formats are offered at three sizes, so each size the tests ask for exists.
        device->AddFormat(V4L2_PIX_FMT_YUV420, {{176, 144}, {352, 288}, {640, 480}});
        device->AddFormat(V4L2_PIX_FMT_YUYV, {{176, 144}, {352, 288}, {640, 480}});
        io.AddDevice("/dev/video0", device);
    }
};

// A sending capture on the fake camera, started with p.
std::unique_ptr<CVideoCapEncDS> StartOn(FakeCamera& cam, void* user, FrameSendCallback callback,
                                        const ST_CAPENC_PARAM& p, qv::IClock& clock = qv::DefaultClock())
{
    // Send is enabled before the start; EXPECT is used rather than ASSERT because a gtest ASSERT
    // cannot return from a function that returns a value.
    auto capenc = std::make_unique<CVideoCapEncDS>(user, callback, clock, &cam.io);
    capenc->EnableSend(1);
    EXPECT_EQ(capenc->StartCapture(&p), 1);
    return capenc;
}

std::vector<BYTE> PatternFrame(const BITMAPINFOHEADER& f, std::uint32_t number)
{
    std::vector<BYTE> frame(f.biSizeImage);
    // The pattern has the frame number drawn in, read back after decoding; the drawer must fill
    // the whole image size.
    const size_t n = TestPattern::Draw(f.biCompression, f.biWidth, AbsHeight(f), TestPatternInfo{number, "Alice", 0},
                                       frame.data(), frame.size());
    EXPECT_EQ(n, frame.size());
    return frame;
}

// Pushes frames first..first+count-1 through the camera, each after the last was handled.
void Feed(FakeCamera& cam, CVideoCapEncDS& capenc, std::uint32_t first, int count, qv::ManualClock* clock = nullptr)
{
    for (int i = 0; i < count; ++i) {
        // The processed count is read before the push and the loop waits for one more, so a frame
        // is only pushed after the last was handled and the one-frame queue never drops one; 40 ms
        // on the manual clock per frame matches the camera's 25 a second.
        const std::uint64_t done = capenc.FramesProcessed();
        cam.device->PushFrame(PatternFrame(capenc.CaptureFormat(), first + i));
        ASSERT_TRUE(capenc.WaitFramesProcessed(done + 1, kLimitMs)) << "frame " << first + i;
        if (clock)
            clock->Advance(40);  // 25 frames a second
    }
}

struct Decoded {
    int number;
    bool key;
};

// Decodes sent frames with the project's decoder, checking each header; the frame
// numbers drawn into the pictures.
std::vector<Decoded> DecodeAll(const std::vector<SentFrame>& frames, int w, int h, int codecType, BYTE sizeCode)
{
    // One decoder serves the whole list because delta frames need the frames before them; the
    // frame header is read and checked, and only the bytes after it are decoded.
    const BITMAPINFOHEADER i420 = MakeFormat(w, h, kFourCC_I420, 12);
    CVideoDecoder* dec = VIDEO_Decode_StartDecompress(codecType, &i420);
    EXPECT_NE(dec, nullptr);
    std::vector<Decoded> out;
    std::vector<BYTE> picture(i420.biSizeImage);
    for (const SentFrame& s : frames) {
        VideoFrameHeader header;
        EXPECT_TRUE(header.Read(s.bytes.data(), static_cast<int>(s.bytes.size())));
        EXPECT_EQ(header.codecType, codecType);
        EXPECT_EQ(header.sizeCode, sizeCode);
        EXPECT_EQ(header.keyFrame, s.key != 0);
        VIDEO_CODE_FRAME f;
        f.pIn = s.bytes.data() + header.Size();
        f.unInLen = static_cast<UINT>(s.bytes.size() - header.Size());
        f.pOut = picture.data();
        f.unOutLen = static_cast<UINT>(picture.size());
        // `dec &&` keeps a failed decoder start from reaching the decompress call.
        EXPECT_TRUE(dec && VIDEO_Decode_Decompress(dec, &f));
        out.push_back({TestPattern::ReadFrameNumber(picture.data(), w, h, w), header.keyFrame});
    }
    VIDEO_Decode_StopDecompress(&dec);
    return out;
}

// Key chain: the first frame a key frame with sequence `firstSeq`, each key frame one
// more, indexes counting from 0 after each key frame.
void ExpectKeyChain(const std::vector<SentFrame>& frames, int firstSeq)
{
    // `seq` starts one below `firstSeq` so the first key frame raises it to `firstSeq`, and it
    // wraps at 256; with keys at sent frames 0 and 5 and firstSeq 1, bytes 0 and 1 run (1,0),
    // (1,1) … (1,4), then (2,0).
    int seq = firstSeq - 1, index = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("sent frame " + std::to_string(i));
        const BYTE* b = frames[i].bytes.data();
        if (i == 0) {
            EXPECT_EQ(frames[i].key, 1);
        }
        if (frames[i].key) {
            seq = (seq + 1) & 0xFF;
            index = 0;
        }
        EXPECT_EQ(b[0], seq);
        EXPECT_EQ(b[1], index);
        ++index;
    }
}

TEST(VideoCapEncDS, TestPatternCameraToDecodedFramesInOrder)
{
    struct Case {
        int row, type;
    };
    // Each encoder row is paired with the codec type its frames are expected to carry in the
    // header and decode with.
    for (const Case c : {Case{0, 2}, Case{2, 1}}) {
        SCOPED_TRACE("encoder row " + std::to_string(c.row));
        SendLog sent;
        CVideoCapEncDS capenc(&sent, &SendLog::Callback);
        // The camera is the test pattern, which runs without the fake io, so frames flow without
        // being fed.
        const int camera = capenc.DevicesCount() - 1;  // the test pattern is listed last
        // 25 to send: every frame the camera gives is encoded.
        const ST_CAPENC_PARAM p = Request(camera, 352, 288, c.row, 25);
        capenc.EnableSend(1);
        ASSERT_EQ(capenc.StartCapture(&p), 1);
        ASSERT_TRUE(capenc.HasEncoder());
        ASSERT_TRUE(sent.WaitFor(12));
        capenc.StopCapture();
        const auto frames = sent.Frames();
        ExpectKeyChain(frames, 1);
        // Size code 3 is what the header must carry at 352x288.
        const auto decoded = DecodeAll(frames, 352, 288, c.type, 3);
        for (size_t i = 0; i < decoded.size(); ++i) {
            SCOPED_TRACE("sent frame " + std::to_string(i));
            ASSERT_GE(decoded[i].number, 0);
            if (i > 0) {
                // Numbers must rise strictly: frames may be skipped, but none repeat or come back
                // in a different order.
                EXPECT_GT(decoded[i].number, decoded[i - 1].number);
            }
        }
        // Stopping after frames flowed still leaves the capture result at kCaptureRunning.
        EXPECT_EQ(capenc.CaptureResult(), kCaptureRunning);
    }
}

// The send callback feeding the send path: each frame cut into video packets and put back
// together on the receiving side is the frame that was sent, and decodes.
struct PacketPath {
    CVideoFragmenter fragmenter;
    CVideoReassembler reassembler;
    std::vector<SentFrame> received;
    int packets = 0;
    static void Callback(void* user, const char* frame, int length, int key)
    {
        auto* self = static_cast<PacketPath*>(user);
        // The stream object sends from its own buffer, with room for the packet header.
        std::vector<BYTE> buffer(static_cast<size_t>(length) + 6);
        std::copy(frame, frame + length, buffer.begin() + 6);
        self->fragmenter.SendFrame(buffer.data() + 6, length, 1, [&](const BYTE* packet, int size) {
            ++self->packets;
            const BYTE* whole = nullptr;
            int wholeLength = 0;
            // The reassembler gives back a whole frame only when the packet completing it arrives;
            // that frame is kept with the key flag of the frame that was sent.
            if (self->reassembler.AddPacket(packet, size, &whole, &wholeLength))
                self->received.push_back({std::vector<BYTE>(whole, whole + wholeLength), key});
        });
    }
};

TEST(VideoCapEncDS, FramesCrossTheSendPathIntact)
{
    FakeCamera cam;
    PacketPath path;
    const ST_CAPENC_PARAM p = Request(0, 640, 480, 2, 25);
    const auto started = StartOn(cam, &path, &PacketPath::Callback, p, qv::DefaultClock());
    CVideoCapEncDS& capenc = *started;
    // Feed waits for each frame, so all six are encoded and sent.
    Feed(cam, capenc, 0, 6);
    capenc.StopCapture();
    ASSERT_EQ(path.received.size(), 6u);
    EXPECT_GT(path.packets, 6) << "a key frame at 640x480 takes several packets";
    ExpectKeyChain(path.received, 1);
    // Encoder row 2 gives codec type 1, and 640x480 carries size code 4.
    const auto decoded = DecodeAll(path.received, 640, 480, 1, 4);
    for (size_t i = 0; i < decoded.size(); ++i)
        EXPECT_EQ(decoded[i].number, static_cast<int>(i));
}

TEST(VideoCapEncDS, Sends179Of300FramesAt25InAnd15Out)
{
    FakeCamera cam;
    qv::ManualClock clock(1000);
    SendLog sent;
    const ST_CAPENC_PARAM p = Request(0, 176, 144, 0, 15, 2000000);
    const auto started = StartOn(cam, &sent, &SendLog::Callback, p, clock);
    CVideoCapEncDS& capenc = *started;
    // Whatever is sent, the camera is asked for 25 frames a second.
    EXPECT_EQ(cam.device->TimePerFrame().denominator, 25u) << "the camera is asked for 25 whatever is sent";
    // 300 frames at 40 ms each is 12 s of clock time, so 15 a second gives about 180 frames; the
    // test allows 179 plus or minus 1.
    Feed(cam, capenc, 0, 300, &clock);
    capenc.StopCapture();
    const auto frames = sent.Frames();
    EXPECT_NEAR(static_cast<double>(frames.size()), 179.0, 1.0);
    // No drops, because Feed waits for each frame before the next; every frame not sent was
    // skipped by the rate, not by the queue.
    EXPECT_EQ(capenc.FramesDropped(), 0u);
    ExpectKeyChain(frames, 1);
    // In order, 3 of every 5 in the first 5 seconds (125 frames, measured as 25).
    const auto decoded = DecodeAll(frames, 176, 144, 2, 1);
    ASSERT_GE(decoded.size(), 6u);
    for (size_t i = 1; i < decoded.size(); ++i) {
        EXPECT_GT(decoded[i].number, decoded[i - 1].number);
    }
    int inFirstWindow = 0;
    for (const Decoded& d : decoded)
        inFirstWindow += d.number < 125;
    // The first 125 numbers are 5 s at 25 a second; sending 15 of every 25 keeps 3 of every 5,
    // about 75.
    EXPECT_NEAR(inFirstWindow, 75, 1);
}

TEST(VideoCapEncDS, BusyWorkerMakesTheQueueDropNotBlock)
{
    FakeCamera cam;
    SendLog sent;
    const ST_CAPENC_PARAM p = Request(0, 176, 144, 0, 25);
    const auto started = StartOn(cam, &sent, &SendLog::Callback, p, qv::DefaultClock());
    CVideoCapEncDS& capenc = *started;
    const BITMAPINFOHEADER f = capenc.CaptureFormat();
    // The hold must be set before the first frame so the worker stops inside the send callback
    // with the one buffer.
    sent.Hold(true);
    std::vector<BYTE> frame = PatternFrame(f, 0);
    capenc.OnCaptureData(0, frame.data(), static_cast<long>(frame.size()));
    ASSERT_TRUE(sent.WaitFor(1));  // the worker is inside the send callback
    // The one buffer is with the worker: every frame is dropped at once.
    for (std::uint32_t n = 1; n <= 4; ++n) {
        frame = PatternFrame(f, n);
        capenc.OnCaptureData(0, frame.data(), static_cast<long>(frame.size()));
    }
    EXPECT_EQ(capenc.FramesDropped(), 4u);
    // A frame of the wrong size is ignored, not counted.
    capenc.OnCaptureData(0, frame.data(), static_cast<long>(frame.size()) - 1);
    EXPECT_EQ(capenc.FramesDropped(), 4u);
    sent.Hold(false);
    // Releasing the hold lets the first frame finish, which frees the buffer again.
    ASSERT_TRUE(capenc.WaitFramesProcessed(1, kLimitMs));
    // Free again: the next frame goes through.
    frame = PatternFrame(f, 5);
    capenc.OnCaptureData(0, frame.data(), static_cast<long>(frame.size()));
    ASSERT_TRUE(capenc.WaitFramesProcessed(2, kLimitMs));
    capenc.StopCapture();
    const auto decoded = DecodeAll(sent.Frames(), 176, 144, 2, 1);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].number, 0);
    // Only frames 0 and 5 were sent, so the dropped 1 to 4 never reached the encoder.
    EXPECT_EQ(decoded[1].number, 5);
}

TEST(VideoCapEncDS, StopWhileFramesFlowAndStopTwiceReturn)
{
    SendLog sent;
    auto capenc = std::make_unique<CVideoCapEncDS>(&sent, &SendLog::Callback);
    const ST_CAPENC_PARAM p = Request(capenc->DevicesCount() - 1, 176, 144, 0, 25);
    capenc->EnableSend(1);
    ASSERT_EQ(capenc->StartCapture(&p), 1);
    ASSERT_TRUE(sent.WaitFor(2));
    capenc->StopCapture();
    // A second stop on a stopped capture must return at once.
    capenc->StopCapture();
    // Start again on the same object; the destructor stops it.
    ASSERT_EQ(capenc->StartCapture(&p), 1);
    ASSERT_TRUE(sent.WaitFor(4));
    // Destroying the object while frames flow must stop it and return.
    capenc.reset();
}

TEST(VideoCapEncDS, ResetKeepsOrReopensAndRestarts)
{
    FakeCamera cam;
    qv::ManualClock clock(1000);
    SendLog sent;
    ST_CAPENC_PARAM p = Request(0, 176, 144, 0, 25);
    const auto started = StartOn(cam, &sent, &SendLog::Callback, p, clock);
    CVideoCapEncDS& capenc = *started;
    Feed(cam, capenc, 0, 2, &clock);

    // Only the planning rate: the encoder runs on, the next frame is a delta frame.
    p.nMaxBitRate = 300000;
    // Only the maximum rate changed: the encoder keeps running, so the next frame is a delta frame
    // with index 2 under sequence 1.
    ASSERT_EQ(capenc.ResetCapture(&p), 1);
    EXPECT_EQ(capenc.Param().nMaxBitRate, 300000);
    Feed(cam, capenc, 2, 1, &clock);
    // Another bit rate: the encoder is reopened and starts with a key frame.
    p.nBitRate = 200000;
    // A new bit rate reopens the encoder, so the next frame is a key frame and the sequence goes
    // to 2.
    ASSERT_EQ(capenc.ResetCapture(&p), 1);
    Feed(cam, capenc, 3, 1, &clock);
    // Another size: the graph and the worker restart; the key sequence runs on.
    p.nWidth = 352;
    p.nHeight = 288;
    // A new size restarts the graph and the worker; the sequence still rises, to 3, rather than
    // starting over.
    ASSERT_EQ(capenc.ResetCapture(&p), 1);
    EXPECT_EQ(capenc.CaptureFormat().biWidth, 352);
    Feed(cam, capenc, 4, 1, &clock);
    // A codec row that does not exist: no encoder, capture runs on, nothing is sent.
    p.nCodec = 99;
    // A codec row that does not exist answers 0, leaves no encoder and sends nothing, so frames 5
    // and 6 add nothing and five frames are sent in all.
    EXPECT_EQ(capenc.ResetCapture(&p), 0);
    EXPECT_FALSE(capenc.HasEncoder());
    Feed(cam, capenc, 5, 2, &clock);
    capenc.StopCapture();

    const auto f = sent.Frames();
    ASSERT_EQ(f.size(), 5u);
    const int keys[] = {1, 0, 0, 1, 1};
    const int seqs[] = {1, 1, 1, 2, 3};
    const int indexes[] = {0, 1, 2, 0, 0};
    for (size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].key, keys[i]);
        EXPECT_EQ(f[i].bytes[0], seqs[i]);
        EXPECT_EQ(f[i].bytes[1], indexes[i]);
        // The low three bits of byte 2 hold the size code: 1 at 176x144 for the first four frames,
        // 3 at 352x288 for the last.
        EXPECT_EQ(f[i].bytes[2] & 7, i < 4 ? 1 : 3) << "size code";
    }
}

TEST(VideoCapEncDS, PreviewsGetEveryFrameSmoothedWhenWide)
{
    struct Case {
        int w, h;
        bool send, preview, smoothed;
    };
    // Smoothing is expected only at 640 wide and only when someone takes the frame, a sender or a
    // preview; with neither, nothing is checked.
    const Case cases[] = {
        {640, 480, false, true, true},
        {352, 288, true, true, false},
        {640, 480, true, false, true},
        {640, 480, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " send " + std::to_string(c.send) + " preview " + std::to_string(c.preview));
        FakeCamera cam;
        SendLog sent;
        auto log = std::make_shared<RecordingPreview::Log>();
        CVideoCapEncDS capenc(&sent, &SendLog::Callback, qv::DefaultClock(), &cam.io);
        // Every preview the factory makes writes into the shared log, so the test can read it
        // after the capture has destroyed them.
        capenc.SetPreviewFactory([log](void*) { return std::make_unique<RecordingPreview>(log); });
        // A preview added before the start is restarted with the capture format.
        const int id = c.preview ? capenc.AddPreview(nullptr) : 0;
        ST_CAPENC_PARAM p = Request(0, c.w, c.h, 0, 25);
        capenc.EnableSend(c.send ? 1 : 0);
        ASSERT_EQ(capenc.StartCapture(&p), 1);
        const BITMAPINFOHEADER f = capenc.CaptureFormat();
        std::vector<BYTE> frame = PatternFrame(f, 9);
        capenc.OnCaptureData(0, frame.data(), static_cast<long>(frame.size()));
        ASSERT_TRUE(capenc.WaitFramesProcessed(1, kLimitMs));
        capenc.StopCapture();
        std::vector<BYTE> want = frame;
        if (c.smoothed)
            ImgFx_SmoothVertical(want.data(), f.biWidth, AbsHeight(f), f.biBitCount);
        if (c.preview) {
            std::lock_guard l(log->lock);
            ASSERT_EQ(log->frames.size(), 1u);
            EXPECT_TRUE(log->frames[0] == want);
            // Two starts: one when the preview was added, and a restart with the capture format
            // when the capture began.
            ASSERT_EQ(log->starts.size(), 2u);
            EXPECT_EQ(log->starts[1].biWidth, c.w);
            EXPECT_EQ(log->starts[1].biCompression, f.biCompression);
            BITMAPINFOHEADER got{};
            EXPECT_EQ(capenc.GetPreviewFormat(id, &got), 1);
            EXPECT_EQ(got.biSizeImage, f.biSizeImage);
        }
        if (c.send) {
            // Size code 4 at 640 wide, 3 at 352.
            const auto decoded = DecodeAll(sent.Frames(), c.w, c.h, 2, c.w == 640 ? 4 : 3);
            ASSERT_EQ(decoded.size(), 1u);
            EXPECT_EQ(decoded[0].number, 9);
        } else {
            EXPECT_TRUE(sent.Frames().empty());
        }
    }
}

TEST(VideoCapEncDS, PreviewOperationsByIdAndNoFactory)
{
    CVideoCapEncDS none(nullptr, nullptr);
    // Without a preview factory no preview can be made, so the answer is 0.
    EXPECT_EQ(none.AddPreview(nullptr), 0) << "no preview can be made";

    auto log = std::make_shared<RecordingPreview::Log>();
    CVideoCapEncDS capenc(nullptr, nullptr);
    capenc.SetPreviewFactory([log](void*) { return std::make_unique<RecordingPreview>(log); });
    const int a = capenc.AddPreview(nullptr);
    const int b = capenc.AddPreview(nullptr);
    // Preview ids start at 1 and count up.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    const VideoRect rect{0, 0, 10, 10};
    struct Op {
        const char* name;
        std::function<int(int id)> call;
        int answer;
    };
    // Each answer is what RecordingPreview returns for these arguments; id 5 belongs to no preview
    // and gives 0 for every operation.
    const Op ops[] = {
        {"enable", [&](int id) { return capenc.EnablePreview(id, 0); }, 2},
        {"rect", [&](int id) { return capenc.SetPreviewRect(id, &rect); }, 1},
        {"text", [&](int id) { return capenc.SetPreviewText(id, "Alice"); }, 1},
        {"logo", [&](int id) { return capenc.SetPreviewLogo(id, "logo.bmp", 3); }, 13},
        {"add text", [&](int id) { return capenc.AddPreviewText(id, "x", 42, 0); }, 42},
        {"add logo", [&](int id) { return capenc.AddPreviewLogo(id, "logo.bmp", 0, 17); }, 17},
        {"snapshot", [&](int id) { return capenc.SnapshotPreview(id, "shot.bmp"); }, 7},
        {"sink", [&](int id) { return capenc.SetPreviewSink(id, nullptr, nullptr); }, 1},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.call(b), op.answer);
        EXPECT_EQ(op.call(5), 0);
    }
    // Removing an id no preview has changes nothing; ids are never reused.
    EXPECT_EQ(capenc.RemovePreview(5), 1);
    EXPECT_EQ(capenc.EnablePreview(a, 1), 1);
    EXPECT_EQ(capenc.RemovePreview(a), 1);
    // Once removed, the id reaches nothing and answers 0.
    EXPECT_EQ(capenc.EnablePreview(a, 1), 0);
    // The next id is 3: the removed 1 is not reused.
    EXPECT_EQ(capenc.AddPreview(nullptr), 3);
    // The lock is declared after `capenc`, so it is released before the destructor stops preview
    // `b`, whose Stop takes the same lock; so far only the removed preview has stopped.
    std::lock_guard l(log->lock);
    EXPECT_EQ(log->stops, 1);
}

TEST(VideoCapEncDS, WithoutEncoderCaptureRunsAndNothingIsSent)
{
    FakeCamera cam;
    SendLog sent;
    const ST_CAPENC_PARAM p = Request(0, 176, 144, 99, 25);
    const auto started = StartOn(cam, &sent, &SendLog::Callback, p, qv::DefaultClock());
    CVideoCapEncDS& capenc = *started;
    // Row 99 is past the encoder table, yet the start still answers 1.
    EXPECT_FALSE(capenc.HasEncoder());
    Feed(cam, capenc, 0, 3);
    capenc.StopCapture();
    EXPECT_TRUE(sent.Frames().empty());
    // A device that does not exist: no start, and stop still returns.
    const ST_CAPENC_PARAM missing = Request(7, 176, 144, 0, 25);
    EXPECT_EQ(capenc.StartCapture(&missing), 0);
    capenc.StopCapture();
}

}  // namespace
