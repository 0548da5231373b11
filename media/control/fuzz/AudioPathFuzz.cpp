// The audio receive path: every chunk of the input is one datagram from the server,
// handed to the data link as it arrives, so audio packets (plain and FEC, any codec id,
// any length), reports and stray types reach the audio stream and two members' jitter
// buffers; a step byte before each chunk says whether a played frame is pulled first,
// which decodes what is queued.

#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/control/AudioStream.h"
#include "media/control/tests/HeldSoundBackend.h"
#include "media/engine/AudioEngine.h"
#include "media/link/IMediaStreamSink.h"
#include "media/link/StreamControl.h"
#include "platform/Clock.h"

namespace {

// The media-control object's audio part of the link's sink.
class AudioSink : public IMediaStreamSink {
public:
    explicit AudioSink(CAudioStream& stream) : m_stream(stream) {}
    BOOL Send(const BYTE*, int) override { return TRUE; }
    void OnLinkResult(BOOL) override {}
    void OnVideoPacket(const BYTE*, int) override {}
    void OnAudioPacket(const BYTE* packet, int length) override { m_stream.PlayAudioData(packet, length); }
    void OnAudioReport(const BYTE* packet, int length) override { m_stream.OnAudioReport(packet, length); }

private:
    CAudioStream& m_stream;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    HeldAudioStream held;
    CAudioStream& stream = held.stream;
    if (!stream.Init())
        return 0;
    stream.SetSender(0x10C, nullptr);
    stream.AddRecvAudio(0x104, 1);
    stream.AddRecvAudio(0x108, 2);
    AudioSink sink(stream);
    CStreamControl link;
    link.SetSink(&sink);
    std::vector<short> played(CAudioEngine::kFrameBytes / 2);
    while (!input.Empty()) {
        if (input.U8() & 1) {
            stream.Engine()->FillPlayFrame(played.data(), CAudioEngine::kFrameBytes);
            held.clock.Advance(20);
        }
        const auto packet = input.Chunk();
        link.OnPacket(packet.empty() ? nullptr : packet.data(), static_cast<int>(packet.size()));
    }
    for (int i = 0; i < 10; ++i)
        stream.Engine()->FillPlayFrame(played.data(), CAudioEngine::kFrameBytes);
    stream.Uninit();
    return 0;
}
