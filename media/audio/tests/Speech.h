/*
 * The synthesizer writes a temporary WAV file. ReadWavMono16 walks its RIFF chunks for the sample
 * rate and the data, and SpeechFixture converts the samples to 16 kHz with CResampler. Every
 * failure on the way yields an empty vector.
 */
#pragma once
// A speech fixture made at test time with espeak-ng and brought to 16 kHz with the
// project's own rate converter. Empty when espeak-ng is not installed.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/audio/Resampler.h"

// posix_spawnp needs the process environment passed explicitly.
extern char** environ;

namespace audiotest {

inline bool ReadWavMono16(const std::string& path, std::vector<short>* pcm, int* rate)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    // Reads a little-endian 32-bit value; the caller must keep at + 3 inside the bytes.
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
               std::uint32_t(bytes[at + 3]) << 24;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return false;
    // Chunks start after the 12-byte RIFF header.
    std::size_t at = 12;
    *rate = 0;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = le32(at + 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 16 <= bytes.size())
            *rate = static_cast<int>(le32(at + 12));
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // A data chunk that runs past the end of the file is truncated to the bytes present,
            // then counted in 16-bit samples.
            std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
            pcm->resize(n);
            std::memcpy(pcm->data(), &bytes[at + 8], n * 2);
            // Without a fmt chunk before the data, the rate is still 0 and the read fails.
            return *rate > 0;
        }
        // Chunk bodies are padded to an even size.
        at += 8 + size + (size & 1);
    }
    return false;
}

// Speech of the given text at 16 kHz, or empty when it cannot be made.
inline std::vector<short> SpeechFixture(const std::string& text)
{
    char path[] = "/tmp/qvspeechXXXXXX.wav";
    // The suffix length 4 keeps ".wav" after the random part; only the name is used, so the
    // descriptor is closed at once.
    int fd = mkstemps(path, 4);
    if (fd < 0)
        return {};
    close(fd);
    std::string out = path;
    const char* argv[] = {"espeak-ng", "-w", out.c_str(), "-v", "en", "-s", "150", text.c_str(), nullptr};
    pid_t pid = 0;
    std::vector<short> result;
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        std::vector<short> raw;
        int rate = 0;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && ReadWavMono16(out, &raw, &rate)) {
            CResampler conv(16000.0 / rate, 1);
            // The input is trimmed to whole blocks of the down factor, because do_resample returns
            // 0 for partial input; the output gets the up factor per block.
            std::size_t blocksIn = raw.size() / conv.DownFactor();
            result.resize(blocksIn * conv.UpFactor());
            if (blocksIn == 0 || conv.do_resample(raw.data(), static_cast<std::uint32_t>(blocksIn * conv.DownFactor()),
                                                  result.data(), static_cast<int>(result.size())) == 0)
                result.clear();
        }
    }
    // The temporary file is removed whether or not synthesis succeeded.
    unlink(out.c_str());
    return result;
}

}  // namespace audiotest
