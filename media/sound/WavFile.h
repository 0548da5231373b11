#pragma once
// RIFF/WAVE files of 16-bit PCM: the parser reads one held in memory (any chunk order,
// odd chunks padded, unknown chunks skipped; one or two channels, mixed to mono) and
// the writer keeps the header's sizes current after every write so other tools can
// open the file while it grows.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WavData {
    int rate = 0;
    std::vector<short> samples;  // mono
};

// false with error set when the bytes are no 16-bit PCM WAVE.
bool ParseWav(const std::uint8_t* bytes, std::size_t size, WavData& out, std::string& error);
bool ReadWavFile(const std::string& path, WavData& out, std::string& error);

class CWavWriter {
public:
    CWavWriter() = default;
    ~CWavWriter();
    CWavWriter(const CWavWriter&) = delete;
    CWavWriter& operator=(const CWavWriter&) = delete;

    bool Open(const std::string& path, int rate, std::string& error);
    bool Write(const short* samples, int count);
    void Close();

private:
    void WriteHeader();

    std::FILE* m_file = nullptr;
    int m_rate = 0;
    std::uint32_t m_dataBytes = 0;
};
