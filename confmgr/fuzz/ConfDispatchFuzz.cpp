// What the conference manager does with the messages it receives while in a room: each
// chunk of the input is one received message, handed to the dispatch as a poll would.

#include "common/testing/FuzzInput.h"
#include "confmgr/fuzz/ConfFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    conffuzz::TouchingNotify notify;
    CConfManager manager;
    manager.SetNotify(&notify);
    manager.GetUserManager()->SetNotify(&notify);
    // The first byte is our own member id, so that messages about us are reached too.
    manager.GetConfInfo()->wUserID = input.U8();
    while (!input.Empty()) {
        const auto message = input.Chunk();
        manager.DispatchMessage(message.data(), static_cast<int>(message.size()));
    }
    conffuzz::ReadBack(manager, notify);
    return 0;
}
