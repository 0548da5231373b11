// Base64 of remembered logins: the input is decoded as stored text (what decodes must
// encode and decode to the same bytes), and encoded in the pieces its first byte sets
// (the text must decode to the input again, and fit the size EncodedCapacity names).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/Base64.h"

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

// Encodes in pieces of `piece` bytes into a buffer of exactly the promised size.
std::vector<char> Encode(const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    std::vector<char> text(CBase64::EncodedCapacity(size) + 5);
    CBase64 coder;
    std::size_t written = 0;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(piece, size - at);
        const bool last = at + n == size;
        written += coder.Encode(reinterpret_cast<const char*>(data + at), static_cast<std::uint16_t>(n),
                                at == 0 ? text.data() : nullptr, last ? 1 : 0);
        at += n;
    } while (at < size);
    Expect(written + 1 <= CBase64::EncodedCapacity(size));
    Expect(text[written] == '\0' && std::strlen(text.data()) == written);
    text.resize(written);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 40000)
        return 0;
    const std::size_t piece = 1 + data[0] % 64;
    ++data;
    --size;

    std::vector<char> stored(data, data + size);
    std::vector<char> decoded(size);
    const int n = CBase64().Decode(stored.data(), static_cast<std::uint16_t>(size), decoded.data(), decoded.size());
    Expect(n >= -1 && n <= static_cast<int>(size));
    if (n > 0) {
        const auto text =
            Encode(reinterpret_cast<const std::uint8_t*>(decoded.data()), static_cast<std::size_t>(n), 57);
        std::vector<char> again(static_cast<std::size_t>(n));
        Expect(CBase64().Decode(text.data(), static_cast<std::uint16_t>(text.size()), again.data(), again.size()) == n);
        Expect(std::memcmp(again.data(), decoded.data(), static_cast<std::size_t>(n)) == 0);
    }

    const auto text = Encode(data, size, piece);
    std::vector<char> back(size + 1);
    Expect(CBase64().Decode(text.data(), static_cast<std::uint16_t>(text.size()), back.data(), size) ==
           static_cast<int>(size));
    Expect(std::memcmp(back.data(), data, size) == 0);
    return 0;
}
