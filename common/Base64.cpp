/*
 * Converts bytes to and from Base64 text. Encode is incremental: between calls it keeps up to
 * three pending bytes, the output position and the current line length, so a message can be fed in
 * pieces and ended with final set. Decode keeps no state and reads one whole buffer.
 * EncodedCapacity gives the buffer size that a single final Encode of the whole input needs.
 */
#include "common/Base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Counted in characters, so a line feed follows every 18th group of four.
constexpr std::uint16_t kLineLength = 72;

// 6-bit value of an alphabet character, -1 for anything else.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

unsigned CBase64::Encode(const char* source, std::uint16_t length, char* destination, int final)
{
    // m_out carries over between calls. The terminator is written at m_out without advancing it,
    // so the next call writes over it.
    if (destination)
        m_out = destination;
    if (!m_out)
        return 0;
    char* start = m_out;
    auto flushGroup = [this](unsigned count) {
        unsigned char b0 = m_pending[0];
        unsigned char b1 = count > 1 ? m_pending[1] : 0;
        unsigned char b2 = count > 2 ? m_pending[2] : 0;
        m_group[0] = kAlphabet[b0 >> 2];
        m_group[1] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        m_group[2] = count > 1 ? kAlphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
        m_group[3] = count > 2 ? kAlphabet[b2 & 0x3F] : '=';
        for (char c : m_group)
            *m_out++ = c;
        m_pendingCount = 0;
    };
    // A full group is flushed only when a fourth byte arrives or when final is set. A call without
    // final can therefore leave three bytes pending and write nothing.
    for (std::uint16_t i = 0; source && i < length; ++i) {
        if (m_pendingCount == 3) {
            flushGroup(3);
            m_lineLength += 4;
            if (m_lineLength >= kLineLength) {
                *m_out++ = '\n';
                m_lineLength = 0;
            }
        }
        m_pending[m_pendingCount++] = static_cast<unsigned char>(source[i]);
    }
    // For example, "Ma" with final set ends in "TWE=": the low nibble 0001 of 'a', shifted left by
    // 2, gives 4, which is 'E', and the missing third byte becomes '='. The last group never has a
    // line feed after it.
    if (final && m_pendingCount > 0) {
        flushGroup(m_pendingCount);
        m_lineLength = 0;
    }
    *m_out = '\0';
    return static_cast<unsigned>(m_out - start);
}

int CBase64::Decode(const char* source, std::uint16_t length, char* destination, std::size_t capacity)
{
    if (!source || (!destination && capacity > 0))
        return -1;
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < length) {
        if (source[i] == '\n') {
            ++i;
            if (i == length)
                break;
        }
        // Two line feeds in a row leave a '\n' inside the next group, and SextetOf then rejects
        // that group.
        if (length - i < 4)
            return -1;  // a truncated group
        const char* g = source + i;
        i += 4;
        int v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = SextetOf(g[k]);
        std::size_t bytes;
        if (v[0] < 0 || v[1] < 0)
            return -1;
        if (v[2] >= 0 && v[3] >= 0) {
            bytes = 3;
        } else if (v[2] >= 0 && g[3] == '=') {
            bytes = 2;
            v[3] = 0;
        } else if (g[2] == '=' && g[3] == '=') {
            bytes = 1;
            v[2] = v[3] = 0;
        } else {
            return -1;
        }
        // written never exceeds capacity, so this subtraction cannot wrap. A null destination with
        // capacity 0 fails here on the first group, but empty input still returns 0.
        if (capacity - written < bytes)
            return -1;
        std::uint32_t bits = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                             (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        destination[written++] = static_cast<char>(bits >> 16);
        if (bytes > 1)
            destination[written++] = static_cast<char>((bits >> 8) & 0xFF);
        if (bytes > 2)
            destination[written++] = static_cast<char>(bits & 0xFF);
    }
    return static_cast<int>(written);
}

std::size_t CBase64::EncodedCapacity(std::size_t length)
{
    std::size_t groups = (length + 2) / 3;
    // For example, 57 bytes make 19 groups and 18 / 18 = 1 line feed, so 76 + 1 + 1 = 78
    // characters. 54 bytes make 18 groups and no line feed, so 73.
    std::size_t lineFeeds = groups > 0 ? (groups - 1) / (kLineLength / 4) : 0;
    return groups * 4 + lineFeeds + 1;
}
