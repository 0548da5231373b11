#pragma once
// Opens a recorded file again with libavformat and decodes it, for tests: what a player
// would find in it.

#include <cstdint>
#include <string>
#include <vector>

struct WmvStreamInfo {
    bool video = false;
    std::string codec;  // libavcodec's name ("wmv2", "wmav2")
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    double startSeconds = 0, durationSeconds = 0;  // of the decoded samples
    int packets = 0;
    std::string language;  // ISO 639-2, as the reader gives it
};

struct WmvFileInfo {
    bool opened = false;
    std::string format;  // "asf"
    std::vector<WmvStreamInfo> streams;
    // Decoded pictures as top-down 8-bit grey (the luma) and sound as mono floats.
    std::vector<std::vector<std::uint8_t>> lumaPictures;
    std::vector<float> sound;
    const WmvStreamInfo* Stream(bool video) const;
};

WmvFileInfo ProbeWmvFile(const std::string& path);

// count samples of a sine tone at 16000 samples/s as 16-bit PCM, from sample first on.
std::vector<std::uint8_t> PcmTone(int first, int count, double hz, int amplitude);
// The luma a grey value (R = G = B) becomes in limited-range YUV.
inline std::uint8_t GreyLuma(std::uint8_t v)
{
    return static_cast<std::uint8_t>(16 + (219 * v + 127) / 255);
}

// PSNR in dB of two 8-bit planes of equal size.
double PlanePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// The frequency in Hz with the most energy among candidates (Goertzel).
double StrongestFrequency(const std::vector<float>& sound, int sampleRate, const std::vector<double>& candidates);
