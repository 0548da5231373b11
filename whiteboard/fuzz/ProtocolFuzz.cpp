// Server messages into the session's dispatcher: each input chunk is one received message,
// with a frame and a file service attached so every answer reaches its sink.

#include <cstring>

#include "common/testing/FuzzInput.h"
#include "whiteboard/CmdMgr.h"

namespace {

struct NullFrame : IWBFrameLink {
    void OnLoginAccepted() override {}
};
struct NullFiles : IWBFileService {
    void OnSendFileRefused(WORD) override {}
    void OnSendFileAccepted(WORD, const BYTE*, const char* list, DWORD) override { (void)std::strlen(list); }
    void OnRenameItem(const BYTE*, const char* name) override
    {
        if (name) (void)std::strlen(name);
    }
    void OnDeleteItem(const BYTE*) override {}
    void OnMoveItem(const BYTE*, const BYTE*, const BYTE*) override {}
    void OnAddItem(const BYTE*, const BYTE*, const char* name) override
    {
        if (name) (void)std::strlen(name);
    }
    void OnListItems(const BYTE* data, std::size_t n) override
    {
        volatile BYTE sum = 0;
        for (std::size_t i = 0; i < n; ++i) sum = static_cast<BYTE>(sum + data[i]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NullFrame frame;
    NullFiles files;
    CCmdMgr cmd;
    cmd.SetFrame(&frame);
    cmd.SetFileTrsMgr(&files);
    qv::fuzz::FuzzInput input(data, size);
    for (int i = 0; i < 64 && !input.Empty(); ++i) {
        const auto message = input.Chunk();
        cmd.Dispatch(message.data(), message.size());
        // Keep the record queue from filling: the frame takes what arrived.
        while (CDataBuffer* b = cmd.WBDataQueue().GetDataBuffer(0)) cmd.WBDataQueue().PutFreeBuffer(b);
    }
    return 0;
}
