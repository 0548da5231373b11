// The video receiver: every chunk of the input is one packet from a peer, handed to the
// receiver as the data link would, so plain and FEC packets, mode switches, bad lengths
// and wild headers all meet it. It draws into no window, so no decoder runs.

#include "common/testing/FuzzInput.h"
#include "media/control/VideoRemote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    CVideoRemote remote(0x104, nullptr);
    remote.StartPreview(nullptr);
    while (!input.Empty()) {
        const auto packet = input.Chunk();
        remote.ProcessRecvVideoData(packet.empty() ? nullptr : packet.data(), static_cast<int>(packet.size()));
    }
    remote.StopPreview();
    return 0;
}
