// Writes the seeds of the streaming fuzz targets from the real message writers.
// Usage: make_stream_seeds <streaming/fuzz/corpus>

#include <string>

#include "common/testing/FuzzInput.h"
#include "streaming/StreamFormats.h"

using namespace qvstream;
using qv::fuzz::PutChunk;
using qv::fuzz::WriteSeed;

int main(int argc, char** argv)
{
    // Without a corpus directory it returns 2 and writes nothing.
    if (argc < 2)
        return 2;
    const std::filesystem::path root = argv[1];

    const BYTE payload[] = {1, 2, 3, 4};
    WriteSeed(root / "stream_message", "hello", MakeHello());
    WriteSeed(root / "stream_message", "login", MakeLogin(3, 1004));
    WriteSeed(root / "stream_message", "start", MakeStartRecv(2, 1004, true));
    WriteSeed(root / "stream_message", "data", MakeStreamData(STREAM_KIND_VIDEO, 3, payload, 4, true, true));
    BYTE head[kAudioHead];
    WriteAudioHead(head, AudioHead{3, 9, 1000, 46});
    WriteSeed(root / "stream_message", "audio_head", Bytes(head, head + kAudioHead));
    WriteVideoHead(head, VideoHead{true, 3, 1, 0, 2000});
    WriteSeed(root / "stream_message", "video_head", Bytes(head, head + kVideoHead));

    FormatBlock audio{2, Bytes(28, 0x61)};
    FormatBlock video{12, Bytes(92, 0x57)};
    WriteSeed(root / "stream_header", "both", MakeStreamHeader(5, &audio, &video));
    WriteSeed(root / "stream_header", "video", MakeStreamHeader(6, nullptr, &video));
    WriteSeed(root / "stream_header", "audio", MakeStreamHeader(7, &audio, nullptr));

    // Pieces of two frames, one call per piece, with one piece lost.
    Bytes calls, lossy;
    for (BYTE s = 0; s < 2; ++s) {
        // Each frame fills its area with its own byte, 1 or 2, so pieces of the two frames differ;
        // CutFrame is given the area past its first 8 bytes.
        Bytes area(8 + 9000, static_cast<BYTE>(s + 1));
        int n = 0;
        // Every piece handed back becomes one chunk of calls, the form the reassembly target reads
        // as one OnData call.
        CutFrame(area.data() + 8, 9000, s, 4000, [&](const BYTE* p, std::size_t len, bool, bool) {
            PutChunk(calls, Bytes(p, p + len));
            // n restarts for each frame, so the second piece of each frame is left out of lossy.
            if (n++ != 1)
                PutChunk(lossy, Bytes(p, p + len));
        });
    }
    // calls holds every piece of both frames in order; lossy is the same row less those dropped
    // pieces.
    WriteSeed(root / "piece_reassembly", "two_frames", calls);
    WriteSeed(root / "piece_reassembly", "lost_piece", lossy);
    return 0;
}
