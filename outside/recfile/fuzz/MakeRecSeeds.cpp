// Writes the seeds of the recording parser's fuzz target with the real writer: a small
// recording as the client makes it, one without a header block, and one cut off inside
// its last record.
// Usage: make_rec_seeds <outside/recfile/fuzz/corpus>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "outside/recfile/RecFileWriter.h"
#include "outside/recfile/RecFormat.h"

namespace {

bool WriteSeed(const std::string& path, bool header, int seconds)
{
    qv::ManualClock clock;
    CRecFileWriter writer(clock);
    if (!writer.Open(path.c_str()))
        return false;
    if (header) {
        std::uint8_t block[kRecHeaderSize] = {6};
        std::strcpy(reinterpret_cast<char*>(block) + 264, "Sales");
        writer.WriteHeader(block);
    }
    for (std::uint16_t type : {2, 3, 5, 6, 7, 8}) {
        std::uint8_t stream[kRecStreamSize] = {};
        std::memcpy(stream, &type, 2);
        std::strcpy(reinterpret_cast<char*>(stream) + 2, "stream");
        writer.AddStream(stream);
    }
    for (int s = 0; s < seconds; ++s) {
        const std::uint8_t state[64] = {1, 2, 3};
        writer.Write(REC_STREAM_COMMAND, 1, state, sizeof state);
        for (int i = 0; i < 4; ++i) {
            writer.Write(REC_STREAM_AUDIO, 1,
                         "\x01\x00\x00\x00\x10\x00"
                         "pcm",
                         9);
            writer.Write(REC_STREAM_VIDEO, i == 0 ? 1 : 0,
                         "\x00\x00\x00\x02"
                         "frame",
                         9);
            clock.Advance(250);
        }
        writer.Write(REC_STREAM_DATA, 3, "screen", 6);
        writer.Write(REC_STREAM_MEDIA, 0, "media", 5);
        writer.Write(REC_STREAM_CHAT, 4, "hello", 5);
        writer.Write(REC_STREAM_AUDIO, 1, "", 0);
    }
    return writer.Close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "rec_file";
    std::filesystem::create_directories(dir);
    if (!WriteSeed((dir / "recording.qrf").string(), true, 3) || !WriteSeed((dir / "no_header.qrf").string(), false, 1))
        return 1;
    // The same recording cut off in the middle of its last record.
    std::ifstream in(dir / "recording.qrf", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut_off.qrf", std::ios::binary) << bytes.substr(0, bytes.size() - 12);
    return 0;
}
