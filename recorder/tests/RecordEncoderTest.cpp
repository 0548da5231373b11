// A raw picture of exactly its format's bytes, its last byte the last readable one before
// an unreadable page, is recorded without a read past it (libswscale read NV12 and YVU9
// pictures past their end) into the same WMV packets as from memory with room behind:
// every picture layout the recorder takes, several sizes.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
}

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "common/testing/PageEndMemory.h"
#include "media/imgfx/tests/FrameLayouts.h"
#include "recorder/RecordEncoder.h"

namespace {

struct Size {
    WORD w, h;
};

const Size kSizes[] = {{176, 144}, {320, 240}, {142, 98}, {402, 226}};

// The video packets of one picture recorded alone; empty when it failed.
std::vector<BYTE> RecordOne(const ST_WMV_RECORD_PARAM& param, const BYTE* picture, DWORD length)
{
    CRecordEncoder encoder;
    if (encoder.OpenVideo(param) != S_OK)
        return {};
    std::vector<BYTE> packets;
    const auto keep = [&](AVPacket* p) { packets.insert(packets.end(), p->data, p->data + p->size); };
    if (encoder.EncodeVideo(picture, length, 0, keep) != S_OK)
        return {};
    encoder.Flush(keep, keep);
    return packets;
}

}  // namespace

TEST(RecordEncoder, APictureEndingAtAPageIsReadOnlyInsideIt)
{
    std::mt19937 random(11);
    for (const qv::test::FrameLayout& layout : qv::test::kFrameLayouts) {
        for (const Size& size : kSizes) {
            SCOPED_TRACE(testing::Message() << layout.name << " " << size.w << "x" << size.h);
            ST_WMV_RECORD_PARAM param{};
            param.wWidth = size.w;
            param.wHeight = size.h;
            param.wFrameRate = 15;
            param.wBitCount = layout.bits;
            param.dwCompression = layout.compression;
            param.wKeyInterval = 2;
            param.dwVideoBitRate = 256000;
            param.bRecordVideo = 1;
            CRecordEncoder measure;
            ASSERT_EQ(measure.OpenVideo(param), S_OK);
            const auto bytes = static_cast<std::size_t>(measure.PictureBytes());
            std::vector<BYTE> roomy(bytes + 4096, 0xEE);
            std::generate_n(roomy.begin(), bytes, [&] { return static_cast<BYTE>(random()); });
            qv::test::PageEndMemory atPageEnd(bytes);
            ASSERT_NE(atPageEnd.Data(), nullptr);
            std::copy_n(roomy.begin(), bytes, atPageEnd.Data());
            const std::vector<BYTE> expected = RecordOne(param, roomy.data(), static_cast<DWORD>(bytes));
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(RecordOne(param, atPageEnd.Data(), static_cast<DWORD>(bytes)), expected);
        }
    }
}
