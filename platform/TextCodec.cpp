/*
 * Converts text between UTF-8 and GBK with iconv and keeps one descriptor per direction and
 * thread, which is reset before each call. Each invalid input unit becomes one '?', so conversion
 * never stops early. Each direction gives Run a callback that says how many input bytes the bad
 * unit spans, so conversion resumes at a character boundary. The fixed-size field helpers build on
 * these: reading stops at the first NUL inside the field, and writing cuts the GBK result at a
 * whole character and zero-pads. Utf8SequenceLength serves both the UTF-8 skip rule and
 * IsValidUtf8.
 */
#include "platform/TextCodec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace qv {

namespace {

// Length of the UTF-8 sequence starting at p (1..4) when it is well formed, else 0.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t avail)
{
    // Bytes below 0x80 are ASCII and stand alone; past this test c is a lead byte and cp gathers
    // the code point.
    unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    std::size_t n;
    std::uint32_t cp;
    // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form, and 0xF4
    // is the highest lead that can stay within U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (avail < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong three- and four-byte forms and values past U+10FFFF; for example E0 80 80
    // decodes to 0 and is refused.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return n;
}

// One iconv descriptor per direction and thread; opening one costs more than most
// conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; an unconvertible or malformed unit becomes '?' and is skipped with
    // skipLength.
    template <class Skip>
    std::string Run(std::string_view in, Skip skipLength)
    {
        std::string out;
        if (in.empty())
            return out;
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            out.assign(in.size(), '?');
            return out;
        }
        // Resets the conversion state, so a previous call on this thread that ended in an error
        // leaves nothing behind.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Starts at twice the input plus 16 bytes; if iconv still runs out of room (E2BIG), the
        // buffer doubles and the loop continues where iconv stopped.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t used = 0;
        while (srcLeft > 0) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            std::size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            // used is taken from dstLeft and not kept as a pointer, because a resize may move
            // out's storage; dst is rebuilt on each pass.
            used = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut at the end): one '?' for the bad unit.
            if (out.size() - used < 1)
                out.resize(out.size() * 2);
            out[used++] = '?';
            std::size_t skip = skipLength(reinterpret_cast<const unsigned char*>(src), srcLeft);
            // A skip of 0, or one past the end, still moves one byte, so the loop always makes
            // progress.
            if (skip == 0 || skip > srcLeft)
                skip = 1;
            src += skip;
            srcLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t m_cd;
};

}  // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    // The descriptor carries conversion state, so each thread gets its own instead of sharing one.
    thread_local Converter conv("UTF-8", "GBK");
    return conv.Run(gbk, [](const unsigned char* p, std::size_t avail) -> std::size_t {
        // A lead byte with a valid trail byte is one (unmapped) character.
        if (p[0] >= 0x81 && p[0] <= 0xFE && avail >= 2 && p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF)
            return 2;
        // Anything else, including a lead byte at the very end of the input, skips one byte.
        return 1;
    });
}

std::string Utf8ToGbk(std::string_view utf8)
{
    thread_local Converter conv("GBK", "UTF-8");
    return conv.Run(utf8, [](const unsigned char* p, std::size_t avail) -> std::size_t {
        std::size_t n = Utf8SequenceLength(p, avail);
        // A malformed UTF-8 sequence is skipped one byte at a time; for example C3 followed by 'A'
        // gives '?' and then 'A'.
        return n ? n : 1;
    });
}

std::string ReadGbkField(const char* field, std::size_t size)
{
    if (!field)
        return {};
    // strnlen never looks past size, so a field filled to the end without a NUL is read as exactly
    // size bytes.
    return GbkToUtf8(std::string_view(field, strnlen(field, size)));
}

std::size_t WriteGbkField(std::string_view utf8, char* field, std::size_t size)
{
    if (!field || size == 0)
        return 0;
    // Zeroing the whole field first gives both the terminator and the padding after the text.
    std::memset(field, 0, size);
    std::string gbk = Utf8ToGbk(utf8);
    // Leaving out the last byte keeps at least one NUL; with size 1 no text is copied.
    const std::size_t n = GbkWholePrefix(gbk, size - 1);
    std::memcpy(field, gbk.data(), n);
    return n;
}

std::size_t GbkWholePrefix(std::string_view gbk, std::size_t limit)
{
    std::size_t n = 0;
    while (n < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[n]);
        // A lead byte pairs only when a byte follows it, so a lone lead byte at the end counts as
        // one. Example: limit 3 over 'A' and two double-byte characters gives 1, then 3, then
        // stops because 5 exceeds 3.
        const std::size_t len = (c >= 0x81 && c <= 0xFE && n + 1 < gbk.size()) ? 2 : 1;
        if (n + len > limit)
            break;
        n += len;
    }
    return n;
}

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = Utf8SequenceLength(p + i, text.size() - i);
        // Any malformed or cut sequence fails the whole text; empty text passes.
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

}  // namespace qv
