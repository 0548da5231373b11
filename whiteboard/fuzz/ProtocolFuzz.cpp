// Server messages into the session's dispatcher: each input chunk is one received message,
// with a frame and a file service attached so every answer reaches its sink. A folder list
// handed on must be as long as its total and every byte must come from a chunk of that
// list at that position: nothing left over from an earlier list.

#include <cstring>
#include <utility>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "whiteboard/CmdMgr.h"
#include "whiteboard/WBBytes.h"

namespace {

// The chunks of the list under way since its position-0 chunk.
struct ListChunks {
    std::size_t total = 0;
    std::vector<std::pair<std::size_t, std::vector<BYTE>>> chunks;

    void Note(const std::vector<std::uint8_t>& message)
    {
        wbproto::Head head;
        if (!wbproto::ParseHead(message.data(), message.size(), &head))
            return;
        if (head.cmd != wbproto::CMD_STOC_DOC_REFRESHLIST_RESULT || head.result)
            return;
        qv::wb::ByteReader in(message.data() + wbproto::kHeadSize, head.dataLen);
        const std::size_t t = in.U32();
        const std::size_t pos = in.U32();
        const WORD n = in.U16();
        const BYTE* bytes = in.Bytes(n);
        if (!bytes)
            return;
        if (pos == 0) {
            total = t;
            chunks.clear();
        }
        chunks.emplace_back(pos, std::vector<BYTE>(bytes, bytes + n));
    }
    bool Came(const BYTE* data, std::size_t n) const
    {
        if (n != total)
            return false;
        for (std::size_t p = 0; p < n; ++p) {
            bool found = false;
            for (const auto& [pos, bytes] : chunks)
                found = found || (p >= pos && p - pos < bytes.size() && bytes[p - pos] == data[p]);
            if (!found)
                return false;
        }
        return true;
    }
};

struct NullFrame : IWBFrameLink {
    void OnLoginAccepted() override {}
};
struct NullFiles : IWBFileService {
    void OnSendFileRefused(WORD) override {}
    void OnSendFileAccepted(WORD, const BYTE*, const char* list, DWORD) override { (void)std::strlen(list); }
    void OnRenameItem(const BYTE*, const char* name) override
    {
        if (name)
            (void)std::strlen(name);
    }
    void OnDeleteItem(const BYTE*) override {}
    void OnMoveItem(const BYTE*, const BYTE*, const BYTE*) override {}
    void OnAddItem(const BYTE*, const BYTE*, const char* name) override
    {
        if (name)
            (void)std::strlen(name);
    }
    void OnListItems(const BYTE* data, std::size_t n) override
    {
        if (data && !list.Came(data, n))
            __builtin_trap();
    }
    ListChunks list;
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
        files.list.Note(message);
        cmd.Dispatch(message.data(), message.size());
        // Keep the record queue from filling: the frame takes what arrived.
        while (CDataBuffer* b = cmd.WBDataQueue().GetDataBuffer(0))
            cmd.WBDataQueue().PutFreeBuffer(b);
    }
    return 0;
}
