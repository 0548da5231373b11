// The FEC video receiver: every chunk of the input is one received FEC video packet; an
// empty chunk flushes the decoder and a one-byte chunk replaces its kit, as a change of
// code does. Every frame put together is read whole.

#include <cstdlib>

#include "common/testing/FuzzInput.h"
#include "media/fec/FecDecoder.h"

namespace {

unsigned Drain(CFecDecoder& decoder)
{
    unsigned sum = 0;
    const BYTE* frame = nullptr;
    int length = 0;
    DWORD timestamp = 0;
    while (decoder.GetFrame(&frame, &length, &timestamp)) {
        if (length <= 0 || length > CFecDecoder::kMaxFrameSize)
            std::abort();
        for (int i = 0; i < length; ++i)
            sum += frame[i];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    CFecDecoder decoder;
    decoder.InitFecDec();
    while (!input.Empty()) {
        const auto packet = input.Chunk();
        if (packet.empty())
            decoder.Flush();
        else if (packet.size() == 1)
            decoder.InitFecDec();
        else
            decoder.OnRecvFecData(packet.data(), static_cast<int>(packet.size()));
        Drain(decoder);
    }
    decoder.Flush();
    Drain(decoder);
    decoder.CloseFecDec();
    return 0;
}
