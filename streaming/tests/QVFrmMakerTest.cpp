/*
 * Tests that CQVFrmMaker puts frames cut by qvstream::CutFrame back together. FrameCollector keeps
 * each finished frame with its sequence byte, Frame builds patterned bytes, and Pieces cuts them.
 * The tests feed pieces one call at a time, several in one call, or damaged. A damaged or
 * out-of-order feed must drop its frame and raise Dropped(), while the next frame still comes out
 * whole.
 */
#include "streaming/QVFrmMaker.h"

#include <gtest/gtest.h>

#include "streaming/StreamFormats.h"

using qvstream::Bytes;

namespace {

class FrameCollector : public CQVFrmMaker {
public:
    std::vector<std::pair<Bytes, BYTE>> frames;

protected:
    HRESULT OnFrame(CNSSBuffer* frame, BYTE sequence) override
    {
        frames.emplace_back(Bytes(frame->GetBuffer(), frame->GetBuffer() + frame->GetLength()), sequence);
        return S_OK;
    }
};

Bytes Frame(std::size_t n, BYTE salt)
{
    Bytes f(n);
    // The salt shifts every byte, so frames with different salts differ: with salt 2, byte 0 is 2
    // and byte 1 is 15.
    for (std::size_t i = 0; i < n; ++i)
        f[i] = static_cast<BYTE>(i * 13 + salt);
    return f;
}

std::vector<Bytes> Pieces(const Bytes& frame, BYTE sequence, std::size_t sendPackSize = 4000)
{
    // CutFrame is handed the frame's start, with 8 spare bytes in the buffer before it.
    Bytes area(8 + frame.size());
    std::copy(frame.begin(), frame.end(), area.begin() + 8);
    std::vector<Bytes> out;
    qvstream::CutFrame(area.data() + 8, frame.size(), sequence, sendPackSize,
                       [&](const BYTE* p, std::size_t n, bool, bool) { out.emplace_back(p, p + n); });
    return out;
}

}  // namespace

TEST(QVFrmMaker, PiecesOfManySizesComeBackWhole)
{
    for (std::size_t n : {1u, 111u, 3893u, 3894u, 3895u, 10008u, 65535u}) {
        for (std::size_t pack : {4000u, 400u, 63u}) {
            // Skips pairs that would need too many pieces: with pack 63, n / 5 for n = 3893 is 778
            // and is skipped, while n = 111 gives 22 and runs.
            if (n / (pack - 58) > 250)
                continue;  // more pieces than a byte counts
            FrameCollector maker;
            const Bytes frame = Frame(n, static_cast<BYTE>(pack));
            for (const Bytes& piece : Pieces(frame, 77, pack))
                ASSERT_EQ(maker.OnData(piece.data(), piece.size()), S_OK);
            ASSERT_EQ(maker.frames.size(), 1u) << n << " " << pack;
            EXPECT_EQ(maker.frames[0].first, frame) << n << " " << pack;
            EXPECT_EQ(maker.frames[0].second, 77);
            EXPECT_EQ(maker.Dropped(), 0);
        }
    }
}

TEST(QVFrmMaker, SeveralPiecesInOneCall)
{
    FrameCollector maker;
    Bytes joined;
    // Three 5000-byte frames with sequences 0, 1 and 2 sent as one buffer.
    for (BYTE s = 0; s < 3; ++s)
        for (const Bytes& piece : Pieces(Frame(5000, s), s))
            joined.insert(joined.end(), piece.begin(), piece.end());
    maker.OnData(joined.data(), joined.size());
    ASSERT_EQ(maker.frames.size(), 3u);
    EXPECT_EQ(maker.frames[2].first, Frame(5000, 2));
}

TEST(QVFrmMaker, BrokenPiecesDropTheFrameAndAreCounted)
{
    const Bytes a = Frame(10008, 1), b = Frame(200, 2);
    auto pa = Pieces(a, 1), pb = Pieces(b, 2);
    struct Case {
        const char* name;
        std::vector<Bytes> feed;
    };
    Bytes wrongSeq = pa[1];
    wrongSeq[0] = 9;
    Bytes tooLong = pa[2];
    tooLong[2] = 0xFF;  // longer than what came
    Bytes tooShort = pa[1];
    tooShort[2] = 3;
    tooShort[3] = 0;
    Bytes overfull = pa[0];
    overfull[4] = 10;  // the frame is shorter than the first piece
    overfull[5] = 0;
    const Case cases[] = {
        {"lost middle piece", {pa[0], pa[2], pb[0]}},        {"reordered", {pa[0], pa[2], pa[1], pb[0]}},
        {"wrong sequence", {pa[0], wrongSeq, pa[2], pb[0]}}, {"length beyond the data", {pa[0], pa[1], tooLong, pb[0]}},
        {"length below the head", {pa[0], tooShort, pb[0]}}, {"payload beyond the frame", {overfull, pb[0]}},
    };
    // Each feed ends with pb[0], all of the 200-byte frame b in one piece, so only b may come out.
    for (const Case& c : cases) {
        FrameCollector maker;
        for (const Bytes& piece : c.feed)
            maker.OnData(piece.data(), piece.size());
        ASSERT_EQ(maker.frames.size(), 1u) << c.name;
        EXPECT_EQ(maker.frames[0].first, b) << c.name;
        EXPECT_GT(maker.Dropped(), 0) << c.name;
    }
    FrameCollector maker;
    // Null data or a zero length is refused before anything is read.
    EXPECT_EQ(maker.OnData(nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(maker.OnData(pb[0].data(), 0), E_INVALIDARG);
}
