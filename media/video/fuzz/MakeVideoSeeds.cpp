// Writes the seeds of the video decoder fuzz target from real encoded frames:
// `make_video_seeds <module>/fuzz/corpus`.

#include <cstdio>
#include <string>
#include <vector>

#include "media/video/VideoCodecFactory.h"
#include "media/video/fuzz/FrameRecords.h"
#include "media/video/tests/EncodedClip.h"

namespace {

using Frames = fuzzframes::Frames;

Frames Encode(int codec, int count)
{
    return testpattern::EncodeClip(codec, 64, 48, count, testpattern::ClipParam(15, 15, 60, 64000));
}

void Write(const std::string& dir, const std::string& name, BYTE selector, const Frames& frames)
{
    fuzzframes::WriteSeed(dir + "/video_decode/" + name, selector, frames);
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
        // The selector is the fuzz target's byte 0: bit 0 picks codec type 1, and bits 1-2 pick
        // the output, so sel | 2 gives index 1 (RGB 24) and sel | 4 gives index 2 (YUY2).
        const BYTE sel = codec == VIDEO_CODEC_WMV9 ? 1 : 0;
        const Frames frames = Encode(codec, 3);
        Write(dir, tag + "_key_and_deltas", sel, frames);
        Write(dir, tag + "_to_rgb24", static_cast<BYTE>(sel | 2), frames);
        // Swapping the frames makes the decoder see a delta frame before any key frame.
        Write(dir, tag + "_delta_first", sel, {frames[1], frames[0]});
        Frames cut = frames;
        // Keeping half the key frame's bytes ends its data partway through.
        cut[0].resize(cut[0].size() / 2);
        Write(dir, tag + "_truncated_key", static_cast<BYTE>(sel | 4), cut);
        // This needs the first frame to have at least 3 bytes and the second at least 1.
        Frames tiny = {{frames[0].begin(), frames[0].begin() + 3}, {frames[1].begin(), frames[1].begin() + 1}};
        Write(dir, tag + "_headers_only", sel, tiny);
    }
    // Type 1 with a private-data length past the frame.
    Frames bad = Encode(VIDEO_CODEC_WMV9, 1);
    // This assumes the single encoded frame has at least five bytes.
    bad[0][4] = 0x7F;
    Write(dir, "h264_length_past_frame", 1, bad);
    return 0;
}
