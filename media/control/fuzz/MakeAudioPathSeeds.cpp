// Writes the seeds of the audio receive path's fuzz target from packets the audio stream
// really sends: a spoken-like tone in each send codec, plain and with packet FEC, and
// one with a report and a lost stretch.
// Usage: make_audio_path_seeds <media/control/fuzz/corpus>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "media/control/AudioStream.h"
#include "media/control/tests/HeldSoundBackend.h"
#include "media/engine/AudioEngine.h"
#include "media/fec/tests/FecTestSupport.h"
#include "media/packets/MediaPacket.h"
#include "platform/Clock.h"

namespace {

// What member 0x104 sends for `frames` 20 ms frames of a warbling tone.
std::vector<Bytes> Speak(int codec, int fecLevel, int frames)
{
    HeldAudioStream held;
    CAudioStream& stream = held.stream;
    CapturingSender out;
    if (!stream.Init())
        return {};
    stream.SetSender(0x104, &out);
    stream.SetParam(107, &codec);
    stream.SetParam(104, &fecLevel);
    stream.StartCapture(0);
    stream.EnableSend(TRUE);
    std::vector<short> pcm(CAudioEngine::kFrameBytes / 2);
    for (int f = 0; f < frames; ++f) {
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            const double t = static_cast<double>(f * pcm.size() + i) / 16000.0;
            pcm[i] = static_cast<short>(9000 * std::sin(2 * M_PI * (300 + 200 * std::sin(2 * M_PI * 3 * t)) * t));
        }
        stream.Engine()->OnCaptureFrame(pcm.data(), CAudioEngine::kFrameBytes);
        held.clock.Advance(20);
    }
    stream.StopCapture();
    stream.Uninit();
    return out.packets;
}

void Write(const std::string& path, const std::vector<Bytes>& packets, int lostFrom = -1, int lostTo = -1)
{
    Bytes seed;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (static_cast<int>(i) >= lostFrom && static_cast<int>(i) < lostTo)
            continue;
        seed.push_back(1);  // pull a played frame before each packet
        qv::fuzz::PutChunk(seed, packets[i]);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = std::string(argv[1]) + "/audio_path/";
    for (int codec : {6, 7, 8, 9}) {
        Write(dir + "codec" + std::to_string(codec), Speak(codec, 0, 12));
        Write(dir + "codec" + std::to_string(codec) + "_fec", Speak(codec, 3, 12));
    }
    std::vector<Bytes> lossy = Speak(6, 3, 20);
    Bytes report(MD_AUDIO_REPORT_SIZE);
    const BYTE stats[MD_AUDIO_STATS_SIZE] = {3, 1, 50, 1, 0, 0, 0};
    BuildAudioReport(report.data(), 0x10C, 0x104, stats);
    lossy.push_back(report);
    Write(dir + "fec_with_loss_and_report", lossy, 4, 7);
    return 0;
}
