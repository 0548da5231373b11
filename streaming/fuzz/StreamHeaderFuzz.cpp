// The stream header: the blocks a reader finds lie inside the input and write back to
// the same bytes.

#include <cstdint>
#include <cstring>
#include <vector>

#include "streaming/StreamFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<BYTE> copy(data, data + size);
    qvstream::StreamHeaderView view;
    if (!qvstream::ParseStreamHeader(copy.data(), copy.size(), view))
        return 0;
    qvstream::FormatBlock audio, video;
    if (view.hasAudio)
        audio = {view.audioId, qvstream::Bytes(view.audioFormat, view.audioFormat + view.audioFormatLength)};
    if (view.hasVideo)
        video = {view.videoId, qvstream::Bytes(view.videoFormat, view.videoFormat + view.videoFormatLength)};
    const auto again =
        qvstream::MakeStreamHeader(view.version, view.hasAudio ? &audio : nullptr, view.hasVideo ? &video : nullptr);
    if (again.size() > copy.size() || std::memcmp(again.data() + 3, copy.data() + 3, again.size() - 3) != 0)
        __builtin_trap();
    return 0;
}
