// Recorded layout-state records of any length and content, in every format.

#include <cstddef>
#include <cstdint>

#include "player/RecordedLayoutState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LayoutState current{};
    for (int format = 1; format <= 7; ++format) {
        CRecordedLayoutState states;
        states.SetFormat(format);
        LayoutState out{};
        if (states.Convert(data, size, current, out))
            current = out;
        for (int k = -1; k <= 17; ++k)
            (void)CRecordedLayoutState::Caption(data, size, k);
    }
    return 0;
}
