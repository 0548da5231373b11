// The GBK/UTF-8 boundary: the input is taken as GBK wire or file text and as UTF-8 from
// the program. What comes out as UTF-8 must be well-formed; a fixed-size field is never
// read or written past its size, and is written zero-padded.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCodec.h"

namespace {

void Expect(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = qv::GbkToUtf8(text);
    Expect(qv::IsValidUtf8(utf8));
    Expect(qv::IsValidUtf8(qv::GbkToUtf8(qv::Utf8ToGbk(text))));
    if (qv::IsValidUtf8(text)) {
        // Text that came from GBK goes back to the same GBK bytes.
        const std::string again = qv::Utf8ToGbk(utf8);
        Expect(qv::GbkToUtf8(again) == utf8);
    }
    if (size > 0) {
        std::vector<char> field(text.begin(), text.end());
        Expect(qv::IsValidUtf8(qv::ReadGbkField(field.data(), field.size())));
        for (std::size_t room : {std::size_t{1}, std::size_t{2}, std::size_t{5}, size}) {
            std::vector<char> out(room, '\x7f');
            const std::size_t written = qv::WriteGbkField(text, out.data(), out.size());
            Expect(written <= room - 1);
            for (std::size_t i = written; i < room; ++i)
                Expect(out[i] == '\0');
            Expect(qv::IsValidUtf8(qv::ReadGbkField(out.data(), out.size())));
        }
    }
    return 0;
}
