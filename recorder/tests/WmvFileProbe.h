#pragma once
// Opens a recorded file again with libavformat and decodes it, for tests: what a player
// would find in it.

#include <cstdint>
#include <string>
#include <vector>

struct WmvStreamInfo {
    bool video = false;
    std::string codec;      // libavcodec's name ("wmv2", "wmav2")
    int width = 0, height = 0;
    int sampleRate = 0, channels = 0;
    double startSeconds = 0, durationSeconds = 0;  // of the decoded samples
    int packets = 0;
};

struct WmvFileInfo {
    bool opened = false;
    std::string format;     // "asf"
    std::vector<WmvStreamInfo> streams;
    // Decoded pictures as top-down 8-bit grey (the luma) and sound as mono floats.
    std::vector<std::vector<std::uint8_t>> lumaPictures;
    std::vector<float> sound;
    const WmvStreamInfo* Stream(bool video) const;
};

WmvFileInfo ProbeWmvFile(const std::string& path);

// PSNR in dB of two 8-bit planes of equal size.
double PlanePsnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// The frequency in Hz with the most energy among candidates (Goertzel).
double StrongestFrequency(const std::vector<float>& sound, int sampleRate, const std::vector<double>& candidates);
