// The server's reading of client requests and the frame heads a receiver reads: what they
// take must lie inside the input.

#include <cstdint>
#include <vector>

#include "streaming/StreamFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<BYTE> copy(data, data + size);
    qvstream::ClientRequest request;
    if (qvstream::ParseClientRequest(copy.data(), copy.size(), request) &&
        request.code == qvstream::CMD_REQUEST_LOGIN_SCREEN_SERVER) {
        const auto again = qvstream::MakeLogin(request.userId, request.password);
        for (std::size_t i = 0; i < again.size(); ++i)
            if (again[i] != copy[i])
                __builtin_trap();
    }
    qvstream::AudioHead audio;
    qvstream::VideoHead video;
    const bool isAudio = qvstream::ReadAudioHead(copy.data(), copy.size(), audio);
    const bool isVideo = qvstream::ReadVideoHead(copy.data(), copy.size(), video);
    if (isAudio && isVideo)
        __builtin_trap();
    return 0;
}
