// The frame applies the session's record blocks as they arrive, without a timer: nothing
// before the first login, blocks that came while the login answer was on its way once it
// is handled, and a batch in one posted drain. The test thread stands in for the command
// thread.

#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <thread>

#include "common/testing/WaitUntil.h"
#include "whiteboard/CmdMgr.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBProtocol.h"
#include "whiteboard/WBRecords.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/tests/WBFrameEnv.h"

namespace {

using Bytes = std::vector<BYTE>;
using namespace wbproto;

constexpr DWORD kView = 7;

Bytes RecordMessage(const Bytes& records)
{
    Bytes payload;
    qv::wb::ByteWriter w(payload);
    w.U16(static_cast<WORD>(records.size()));
    w.Bytes(records.data(), records.size());
    return MakeMessage(CMD_STOC_WBDATA, 0, payload.data(), payload.size());
}

Bytes OpenThreePages()
{
    WBOpenView v;
    v.viewId = kView;
    v.pageWidth = 800;
    v.pageHeight = 600;
    v.pageCount = 3;
    v.name = "Board";
    return RecordMessage(CWBRecords::BuildOpenView(v));
}

Bytes PageRecord(WORD page)
{
    return RecordMessage({6, static_cast<BYTE>(kView), 0, 0, 0, static_cast<BYTE>(page), 0});
}

bool PumpUntil(const std::function<bool()>& done)
{
    return qv::test::WaitUntil([&] {
        QApplication::processEvents();
        return done();
    });
}

class WBFrameRecordFlow : public ::testing::Test {
protected:
    WBFrameRecordFlow()
    {
        frame = new CWBFrame(&host);
        frame->SetCmdMgr(&cmd);
        cmd.SetFrame(frame);
    }
    ~WBFrameRecordFlow() override
    {
        cmd.SetFrame(nullptr);
        delete frame;
    }
    // Hands messages to the session on another thread, as its command thread does.
    void Receive(std::initializer_list<Bytes> messages)
    {
        std::thread([&] {
            for (const auto& m : messages)
                cmd.Dispatch(m.data(), m.size());
        }).join();
    }

    wbtest::ProgramDir program;
    QWidget host;
    CCmdMgr cmd;
    CWBFrame* frame = nullptr;
};

TEST_F(WBFrameRecordFlow, BlocksAreAppliedAsTheyArrive)
{
    Receive({OpenThreePages()});
    QApplication::processEvents();
    EXPECT_EQ(frame->PageCount(kView), -1) << "nothing is applied before a login";

    // The login answer and a block behind it reach the session before the UI thread runs.
    Receive({MakeMessage(CMD_STOC_LOGININ, 0, nullptr, 0), OpenThreePages()});
    ASSERT_TRUE(PumpUntil([&] { return frame->PageCount(kView) == 3; }));
    EXPECT_TRUE(frame->RecordsFlowing());

    // A batch of page changes: the last one stands once the drain ran.
    Receive({PageRecord(1), PageRecord(2), PageRecord(1), PageRecord(2)});
    ASSERT_TRUE(PumpUntil([&] { return frame->CurrentPage(kView) == 2; }));
    EXPECT_EQ(cmd.WBDataQueue().GetDataBuffer(0), nullptr) << "every block was taken";

    // Later blocks post a drain of their own.
    Receive({PageRecord(0)});
    ASSERT_TRUE(PumpUntil([&] { return frame->CurrentPage(kView) == 0; }));
}

TEST_F(WBFrameRecordFlow, MoreBlocksThanTheQueueHoldsAllArrive)
{
    Receive({MakeMessage(CMD_STOC_LOGININ, 0, nullptr, 0), OpenThreePages()});
    ASSERT_TRUE(PumpUntil([&] { return frame->PageCount(kView) == 3; }));
    // The session waits for free buffers while the frame drains a queue's worth at a time;
    // page 2 comes only in the last block.
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        for (int i = 0; i < 3 * static_cast<int>(CCmdMgr::kQueueCount); ++i) {
            const auto m = PageRecord(static_cast<WORD>(i % 2));
            cmd.Dispatch(m.data(), m.size());
        }
        const auto last = PageRecord(2);
        cmd.Dispatch(last.data(), last.size());
        sent = true;
    });
    const bool done = PumpUntil([&] { return sent && frame->CurrentPage(kView) == 2; });
    if (!done)
        cmd.WBDataQueue().SetStopEvent();  // lets a stuck sender go
    sender.join();
    ASSERT_TRUE(done);
}

}  // namespace
