// Writes the seeds of the render-queue fuzz target from real encoded frames with their
// headers: `make_render_seeds <module>/fuzz/corpus`.

#include <cstdio>
#include <string>
#include <vector>

#include "media/packets/VideoFrameHeader.h"
#include "media/video/VideoCodecFactory.h"
#include "media/video/fuzz/FrameRecords.h"
#include "media/video/tests/EncodedClip.h"

namespace {

using Frames = fuzzframes::Frames;

// Frames 0..count-1 of the test picture, each behind its header; `indexes` gives the
// (key sequence, index) of each, the first a key frame.
Frames Stream(int codec, int width, int height, const std::vector<std::pair<int, int>>& indexes)
{
    const Frames clip = testpattern::EncodeClip(codec, width, height, static_cast<int>(indexes.size()),
                                                testpattern::ClipParam(15, 60, 60, 64000));
    Frames out;
    for (size_t i = 0; i < clip.size() && i < indexes.size(); ++i) {
        VideoFrameHeader h;
        h.keySequence = static_cast<BYTE>(indexes[i].first);
        h.frameIndex = static_cast<BYTE>(indexes[i].second);
        h.keyFrame = indexes[i].second == 0;
        h.codecType = static_cast<BYTE>(codec);
        h.width = static_cast<WORD>(width);
        h.height = static_cast<WORD>(height);
        h.sizeCode = VideoFrameHeader::CodeOfSize(h.width, h.height);
        std::vector<BYTE> f(VideoFrameHeader::kLongSize);
        f.resize(static_cast<size_t>(h.Write(f.data())));
        f.insert(f.end(), clip[i].begin(), clip[i].end());
        out.push_back(std::move(f));
    }
    return out;
}

void Write(const std::string& dir, const std::string& name, BYTE selector, const Frames& frames)
{
    fuzzframes::WriteSeed(dir + "/render_queue/" + name, selector, frames);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    for (int codec : {VIDEO_CODEC_WMV9, VIDEO_CODEC_MPEG4}) {
        const std::string tag = codec == VIDEO_CODEC_WMV9 ? "h264" : "mpeg4";
        // Custom size (size code 7), a clean chain.
        Write(dir, tag + "_custom_chain", 0, Stream(codec, 64, 48, {{1, 0}, {1, 1}, {1, 2}}));
        // A gap in the chain, then the next key frame; drawn with post-processing and text.
        Frames gap = Stream(codec, 64, 48, {{7, 0}, {7, 1}, {7, 3}});
        const Frames next = Stream(codec, 64, 48, {{8, 0}});
        gap.insert(gap.end(), next.begin(), next.end());
        Write(dir, tag + "_gap_then_key", 6, gap);
        // A change of size at a key frame; drawing off.
        Frames sizes = Stream(codec, 64, 48, {{1, 0}});
        const Frames larger = Stream(codec, 96, 64, {{2, 0}, {2, 1}});
        sizes.insert(sizes.end(), larger.begin(), larger.end());
        Write(dir, tag + "_size_change", 1, sizes);
    }
    // A standard size (code 0, 160 x 120), key frame only.
    Write(dir, "mpeg4_size_code_0", 0, Stream(VIDEO_CODEC_MPEG4, 160, 120, {{1, 0}}));
    // Headers only: sizes out of range, a bare header, a missing marker bit.
    Write(dir, "bad_headers", 0,
          {{1, 0, 0xD7, 0x08, 0x00, 0x30, 0x00, 0x55},
           {2, 0, 0xD7, 0x40, 0x1F, 0x30, 0x00, 0x55},
           {3, 0, 0xD7, 0x40, 0x00, 0x30, 0x00},
           {4, 0, 0x51, 0x00, 0x00},
           {5, 0, 0xD1}});
    return 0;
}
