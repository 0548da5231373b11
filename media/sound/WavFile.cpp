/*
 * Reads and writes 16-bit PCM WAV. ParseWav walks the RIFF chunks after the 12-byte header, takes
 * the rate from "fmt " and turns "data" into mono samples, averaging stereo pairs. CWavWriter
 * writes a mono 16-bit header, appends samples at the end, and rewrites the header after each
 * write, so the file stays readable if it is never closed.
 */
#include "media/sound/WavFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

bool ParseWav(const std::uint8_t* bytes, std::size_t size, WavData& out, std::string& error)
{
    // Reset first, so a failure leaves no samples or rate from an earlier parse.
    out = WavData{};
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    int channels = 0;
    bool haveFormat = false;
    std::size_t pos = 12;
    // The break below keeps pos below size, so size - pos never wraps.
    while (size - pos >= 8) {
        const std::uint8_t* chunk = bytes + pos;
        const std::size_t length = Le32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // 16 bytes reach the bits field at offset 14: tag, channels, rate, byte rate, block
            // align, bits.
            if (length < 16 || available < 16) {
                error = "short format chunk";
                return false;
            }
            const std::uint16_t tag = Le16(bytes + body);
            channels = Le16(bytes + body + 2);
            const std::uint32_t rate = Le32(bytes + body + 4);
            const std::uint16_t bits = Le16(bytes + body + 14);
            // WAVE_FORMAT_EXTENSIBLE carries PCM too; its subformat is not looked at.
            if ((tag != 1 && tag != 0xFFFE) || bits != 16 || channels < 1 || channels > 2 || rate < 1000 ||
                rate > 192000) {
                error = "not 16-bit PCM of one or two channels";
                return false;
            }
            out.rate = static_cast<int>(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data before format";
                return false;
            }
            // A writer that never closed its file leaves the size short or 0xFFFFFFFF:
            // take what is there.
            const std::size_t usable = length <= available ? length : available;
            const std::size_t frames = usable / (2u * static_cast<std::size_t>(channels));
            out.samples.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                const std::uint8_t* frame = bytes + body + i * 2u * static_cast<std::size_t>(channels);
                int value = static_cast<std::int16_t>(Le16(frame));
                if (channels == 2)
                    value = (value + static_cast<std::int16_t>(Le16(frame + 2))) / 2;
                out.samples[i] = static_cast<short>(value);
            }
            return true;
        }
        // An odd last chunk may lack its pad byte: the next header would start past the end.
        if (length + (length & 1) >= available)
            break;
        pos = body + length + (length & 1);
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

bool ReadWavFile(const std::string& path, WavData& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    // The whole file is read into memory before parsing.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseWav(bytes.data(), bytes.size(), out, error);
}

CWavWriter::~CWavWriter()
{
    Close();
}

bool CWavWriter::Open(const std::string& path, int rate, std::string& error)
{
    Close();
    // "wb" truncates an existing file.
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    m_rate = rate;
    m_dataBytes = 0;
    // A header with zero data is written first, so the file is valid WAV even before any samples
    // arrive.
    WriteHeader();
    return true;
}

bool CWavWriter::Write(const short* samples, int count)
{
    if (m_file == nullptr || count < 0)
        return false;
    // Each sample is stored little-endian whatever the host byte order.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i)
        Put16(&bytes[static_cast<std::size_t>(i) * 2], static_cast<std::uint16_t>(samples[i]));
    // The seek is needed because WriteHeader leaves the position just after the 44-byte header,
    // where samples would overwrite earlier data.
    if (std::fseek(m_file, 0, SEEK_END) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        return false;
    m_dataBytes += static_cast<std::uint32_t>(bytes.size());
    WriteHeader();
    return true;
}

void CWavWriter::Close()
{
    if (m_file == nullptr)
        return;
    WriteHeader();
    std::fclose(m_file);
    m_file = nullptr;
}

void CWavWriter::WriteHeader()
{
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 44 - 8 = 36 plus the data.
    Put32(h + 4, 36 + m_dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, 1);
    Put32(h + 24, static_cast<std::uint32_t>(m_rate));
    // Byte rate and block align assume one channel of 2-byte samples: 8000 Hz gives 16000 bytes a
    // second.
    Put32(h + 28, static_cast<std::uint32_t>(m_rate) * 2);
    Put16(h + 32, 2);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, m_dataBytes);
    // Overwrites the first 44 bytes in place; the flush puts sizes on disk that match the samples
    // written so far.
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, m_file);
    std::fflush(m_file);
}
