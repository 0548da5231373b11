/*
 * Loads a named printer's settings bytes into memory, finds a private block inside them and reads
 * or writes little-endian fields at byte offsets, either across the whole buffer or counted from
 * the block's start. Range checks go through Fits, which fails for every offset when loading
 * failed. Text in the private block is held as UTF-16 and converted to and from UTF-8 by the two
 * helpers. Changes touch only the in-memory copy; a write-mode object stores it back in its
 * destructor.
 */
#include "printprefs/PrinterDevMode.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/LittleEndian.h"
#include "printprefs/VirtualPrinter.h"

namespace {

// UTF-8 to UTF-16 units; malformed bytes become U+FFFD.
std::vector<std::uint16_t> ToUtf16(std::string_view s)
{
    std::vector<std::uint16_t> out;
    // The lead byte sets the sequence length n; bytes matching no lead pattern, including stray
    // continuation bytes, stay U+FFFD with n of 1.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            // A sequence cut off by the end of the input yields U+FFFD and consumes only its lead
            // byte.
            if (i + n > s.size()) {
                n = 1;
            } else {
                // 0x7F >> n keeps the lead byte's payload bits: n=2 gives 0x1F. For C3 A9, cp =
                // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
                cp = c & (0x7F >> n);
                for (std::size_t k = 1; k < n; ++k) {
                    const auto d = static_cast<unsigned char>(s[i + k]);
                    // On a bad continuation byte only the lead byte is consumed, so the bad byte
                    // is decoded again as a new start.
                    if ((d & 0xC0) != 0x80) {
                        cp = 0xFFFD;
                        n = 1;
                        break;
                    }
                    cp = (cp << 6) | (d & 0x3F);
                }
            }
        }
        i += n;
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

CPrinterDevMode::CPrinterDevMode(const char* printerName, Mode mode) : m_mode(mode)
{
    if (!printerName)
        return;
    // At most 259 bytes are copied, so the last byte keeps its zero from the initializer and the
    // name stays terminated.
    std::strncpy(m_name, printerName, sizeof m_name - 1);
    // If loading fails, m_open stays false, so every field access is rejected and the destructor
    // stores nothing.
    if (!qv::printer::Load(m_name, m_bytes))
        return;
    m_open = true;
    // A negative result makes HasBlock false, which turns the private-block accessors into no-ops
    // returning 0 or false.
    m_block = qv::printer::FindPrivateBlock(reinterpret_cast<const std::uint8_t*>(m_bytes.data()), m_bytes.size());
}

CPrinterDevMode::~CPrinterDevMode()
{
    // Only a write-mode object that loaded successfully stores its edited bytes back under the
    // same name.
    if (m_mode == kWrite && m_open)
        qv::printer::Store(m_name, m_bytes);
}

int CPrinterDevMode::Get16(std::size_t at) const
{
    if (!Fits(at, 2))
        return 0;
    // The value is sign-extended, so 0xFFFF reads as -1. An out-of-range offset also reads as 0,
    // the same as a stored zero.
    return static_cast<std::int16_t>(qv::GetLe16(reinterpret_cast<const std::uint8_t*>(m_bytes.data()) + at));
}

void CPrinterDevMode::Set16(std::size_t at, int value)
{
    if (Fits(at, 2))
        qv::PutLe16(reinterpret_cast<std::uint8_t*>(m_bytes.data()) + at, static_cast<std::uint16_t>(value));
}

std::uint32_t CPrinterDevMode::Get32(std::size_t at) const
{
    return Fits(at, 4) ? qv::GetLe32(reinterpret_cast<const std::uint8_t*>(m_bytes.data()) + at) : 0;
}

void CPrinterDevMode::Set32(std::size_t at, std::uint32_t value)
{
    if (Fits(at, 4))
        qv::PutLe32(reinterpret_cast<std::uint8_t*>(m_bytes.data()) + at, value);
}

int CPrinterDevMode::GetByte(std::size_t at) const
{
    return Fits(at, 1) ? static_cast<std::int8_t>(m_bytes[at]) : 0;
}

void CPrinterDevMode::SetByte(std::size_t at, int value)
{
    if (Fits(at, 1))
        m_bytes[at] = static_cast<char>(value);
}

void CPrinterDevMode::SetText(std::size_t at, const char* text, std::size_t size)
{
    if (!Fits(at, size) || size == 0)
        return;
    // The field is zero-filled first and at most size-1 bytes are copied, so it always ends in a
    // zero. With size 32 and a 40-character text, 31 bytes are kept.
    std::memset(m_bytes.data() + at, 0, size);
    std::memcpy(m_bytes.data() + at, text, std::min(std::strlen(text), size - 1));
}

int CPrinterDevMode::BlockInt(std::size_t at) const
{
    return HasBlock() ? static_cast<int>(Get32(static_cast<std::size_t>(m_block) + at)) : 0;
}

void CPrinterDevMode::SetBlockInt(std::size_t at, int value)
{
    if (HasBlock())
        Set32(static_cast<std::size_t>(m_block) + at, static_cast<std::uint32_t>(value));
}

int CPrinterDevMode::BlockByte(std::size_t at) const
{
    // The byte is read unsigned here, so 0x80 gives 128, unlike GetByte, which gives -128.
    return HasBlock() ? static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(m_block) + at]) : 0;
}

void CPrinterDevMode::SetBlockByte(std::size_t at, int value)
{
    if (HasBlock())
        SetByte(static_cast<std::size_t>(m_block) + at, value);
}

bool CPrinterDevMode::BlockText(std::size_t at, char* out, std::size_t size) const
{
    using qv::printer::kTextUnits;
    // The field is a fixed run of kTextUnits 16-bit units; a zero unit ends the text early.
    if (!HasBlock() || !Fits(static_cast<std::size_t>(m_block) + at, 2 * kTextUnits))
        return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(m_bytes.data()) + m_block + at;
    std::string text;
    for (std::size_t i = 0; i < kTextUnits; ++i) {
        std::uint32_t u = qv::GetLe16(p + 2 * i);
        if (u == 0)
            break;
        // A high surrogate followed by a low one forms one code point. An unpaired surrogate, or a
        // high surrogate in the last unit, becomes U+FFFD.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < kTextUnits) {
            const std::uint32_t low = qv::GetLe16(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        AppendUtf8(text, u);
    }
    // out must hold the UTF-8 text plus its terminator. Otherwise false is returned and out is
    // left untouched.
    if (text.size() + 1 > size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

bool CPrinterDevMode::SetBlockText(std::size_t at, const char* text)
{
    using qv::printer::kTextUnits;
    if (!HasBlock() || !text)
        return false;
    const std::vector<std::uint16_t> units = ToUtf16(text);
    // One unit is kept for the zero terminator, so at most kTextUnits-1 units are accepted.
    if (units.size() + 1 > kTextUnits)
        return false;
    auto* p = reinterpret_cast<std::uint8_t*>(m_bytes.data()) + m_block + at;
    // The whole field is cleared first, so no units from a longer earlier text remain after the
    // new one.
    std::memset(p, 0, 2 * kTextUnits);
    for (std::size_t i = 0; i < units.size(); ++i)
        qv::PutLe16(p + 2 * i, units[i]);
    return true;
}
