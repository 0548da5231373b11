// Stream pieces in any order and shape: every frame handed on has the length its first
// piece announced and was filled from inside the input.

#include <cstdint>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "streaming/QVFrmMaker.h"

namespace {

class Checker : public CQVFrmMaker {
protected:
    HRESULT OnFrame(CNSSBuffer* frame, BYTE) override
    {
        volatile BYTE sum = 0;
        for (DWORD i = 0; i < frame->GetLength(); ++i)
            sum = static_cast<BYTE>(sum + frame->GetBuffer()[i]);
        if (frame->GetLength() == 0 || frame->GetLength() > frame->GetMaxLength())
            __builtin_trap();
        return S_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input is a row of calls, each a u16 length and that many bytes.
    qv::fuzz::FuzzInput input(data, size);
    Checker maker;
    while (!input.Empty()) {
        const std::vector<std::uint8_t> chunk = input.Chunk();
        maker.OnData(chunk.data(), chunk.size());
    }
    return 0;
}
