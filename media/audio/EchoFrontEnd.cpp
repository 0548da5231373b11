/*
 * Pairs captured and played 20 ms frames for echo cancellation and microphone level control.
 * Device threads come in through Entry, which under m_lock swaps the handed block for a free
 * buffer, queues it (at most three), filters and voice-detects it, and lets Pair choose a near/far
 * pair from the kinds in the queue. ProcessPair runs level control on the new near frame, cancels
 * echo on the near frame saved at the previous pairing, emits that frame and saves the new one.
 * Emitted copies wait in m_out until Deliver, called once the lock is released, passes them to the
 * callback.
 */
#include "media/audio/EchoFrontEnd.h"

#include <cstring>

#include "common/TraceLog.h"

namespace {
constexpr std::size_t kQueueCapacity = 3;
constexpr int kBlockSamples = 32;

bool IsWholeFrame(const CAudioBuffer* block)
{
    return block->size == CEchoFrontEnd::kFrameBytes && block->Capacity() >= CEchoFrontEnd::kFrameBytes;
}
}  // namespace

CEchoFrontEnd::CEchoFrontEnd() : m_savedNear(kFrameSamples, 0), m_dither(kFrameSamples, 0), m_random(0x5EED1234u)
{
    init(16000, 20);
}

CEchoFrontEnd::~CEchoFrontEnd()
{
    // Every buffer in the queue or on the free list belongs to the front end; buffers currently
    // held by devices are not freed here.
    for (auto* b : m_queue)
        delete b;
    for (auto* b : m_free)
        delete b;
}

bool CEchoFrontEnd::init(int rate, int frameMs)
{
    if (rate != 16000 || frameMs != 20)
        return false;
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    // This is set first, so entries during a failed set-up release blocks and return false.
    m_notReady = true;
    for (auto* b : m_queue)
        m_free.push_back(b);
    m_queue.clear();
    // Queued blocks are recycled and the free list is topped up to three, so entries have buffers
    // to hand back.
    while (m_free.size() < kQueueCapacity)
        m_free.push_back(new CAudioBuffer(kFrameBytes));
    const double blockSamples = 2.0 * rate / 1000.0;
    if (blockSamples != static_cast<int>(blockSamples)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "\n invalid blksize: fractional sample ?? ");
        return false;
    }
    if ((frameMs * rate / 1000) % static_cast<int>(blockSamples) != 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "\n AEC: invalid parameter of blksize ");
        return false;
    }
    if (!m_canceller.Init(rate, 2.0f, 128)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "\n AEC: invalid parameters\n");
        return false;
    }
    m_notReady = false;
    return true;
}

void CEchoFrontEnd::SetCallback(void* ctx, FrameCallback fn)
{
    std::unique_lock<qv::CCriticalSection> lock(m_lock);
    m_ctx = ctx;
    m_callback = fn;
    // Waits until any delivery in progress has ended, except on the delivering thread itself,
    // which is inside the callback and would wait forever.
    if (m_deliverer != std::this_thread::get_id())
        m_delivered.wait(lock, [this] { return !m_delivering; });
}

void CEchoFrontEnd::Emit(const short* pcm, int bytes)
{
    // Without a callback the frame is discarded rather than queued.
    if (!m_callback)
        return;
    std::unique_ptr<OutFrame> frame;
    if (m_outFree.empty()) {
        frame = std::make_unique<OutFrame>();
    } else {
        frame = std::move(m_outFree.back());
        m_outFree.pop_back();
    }
    std::memcpy(frame->pcm.data(), pcm, kFrameBytes);
    frame->bytes = bytes;
    m_out.push_back(std::move(frame));
}

void CEchoFrontEnd::Deliver()
{
    std::unique_lock<qv::CCriticalSection> lock(m_lock);
    if (m_delivering)
        return;
    m_delivering = true;
    m_deliverer = std::this_thread::get_id();
    // The loop runs until m_out is empty, so frames emitted by other threads while this one was in
    // the callback are also handed out here, in order.
    while (!m_out.empty()) {
        std::unique_ptr<OutFrame> frame = std::move(m_out.front());
        m_out.pop_front();
        // Callback and context are reread under the lock for each frame, so a SetCallback between
        // frames takes effect on the next frame.
        const FrameCallback fn = m_callback;
        void* const ctx = m_ctx;
        lock.unlock();
        if (fn)
            fn(ctx, frame->pcm.data(), frame->bytes);
        lock.lock();
        m_outFree.push_back(std::move(frame));
    }
    m_delivering = false;
    m_deliverer = std::thread::id();
    lock.unlock();
    m_delivered.notify_all();
}

void CEchoFrontEnd::SetInputLine(IMixerLine* line)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    m_mic.SetLine(line);
}

std::size_t CEchoFrontEnd::Queued()
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    return m_queue.size();
}

void CEchoFrontEnd::Release(CAudioBuffer* b)
{
    // A device gets back a buffer of the engine's frame size, whatever it handed in.
    if (b->Capacity() != kFrameBytes) {
        delete b;
        b = new CAudioBuffer(kFrameBytes);
    }
    b->size = kFrameBytes;
    m_free.push_back(b);
}

void CEchoFrontEnd::RequestDrop(int request)
{
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    if (request > 0)
        m_dropNextNear = true;
    else if (request < 0)
        m_dropNextFar = true;
}

bool CEchoFrontEnd::CaptureEntry(CAudioBuffer** block)
{
    return Entry(block, true);
}

bool CEchoFrontEnd::FarEntry(CAudioBuffer** block)
{
    return Entry(block, false);
}

bool CEchoFrontEnd::Entry(CAudioBuffer** slot, bool capture)
{
    bool taken;
    {
        std::lock_guard<qv::CCriticalSection> guard(m_lock);
        taken = EntryLocked(slot, capture);
    }
    Deliver();
    return taken;
}

bool CEchoFrontEnd::EntryLocked(CAudioBuffer** slot, bool capture)
{
    if (slot == nullptr || *slot == nullptr)
        return false;
    // In bypass a captured block is neither queued nor swapped, and the device keeps its own
    // buffer.
    if (capture && m_bypass)
        return true;
    CAudioBuffer* block = *slot;
    block->kind = capture ? 1 : 0;
    // A full queue gives up its oldest block to make room.
    if (m_queue.size() >= kQueueCapacity) {
        Release(m_queue.front());
        m_queue.pop_front();
    }
    m_queue.push_back(block);
    *slot = m_free.back();
    m_free.pop_back();

    // While not ready, the oldest queued block is released at once, so the queue does not grow.
    if (m_notReady) {
        Release(m_queue.front());
        m_queue.pop_front();
        return false;
    }
    bool& drop = capture ? m_dropNextNear : m_dropNextFar;
    if (drop) {
        drop = false;
        m_queue.pop_back();
        // A dropped captured frame is still passed on, unprocessed and without the one-frame
        // delay.
        if (capture && block->size == kFrameBytes)
            Emit(block->Samples(), static_cast<int>(block->size));
        Release(block);
        return true;
    }
    if (!IsWholeFrame(block))
        return false;
    // Only captured frames are high-passed here; played frames are filtered in FarPostProcess.
    if (capture)
        m_captureHp.Process(block->Samples(), kFrameSamples);
    block->level = (capture ? m_captureVad : m_playVad).Detect(block->Samples(), kFrameSamples);
    Pair();
    return true;
}

void CEchoFrontEnd::Pair()
{
    if (m_queue.size() < kQueueCapacity)
        return;
    // Bit 2 is the oldest block and a set bit marks near: near, far, near gives 4 | 0 | 1 = 5.
    const int kinds = (m_queue[0]->kind ? 4 : 0) | (m_queue[1]->kind ? 2 : 0) | (m_queue[2]->kind ? 1 : 0);
    CAudioBuffer* first = m_queue[0];
    CAudioBuffer* second = m_queue[1];
    CAudioBuffer* third = m_queue[2];
    switch (kinds) {
    case 0:  // far far far
    case 1:  // far far near
        Release(first);
        m_queue.pop_front();
        break;
    case 2:  // far near far
    case 3:  // far near near
        ProcessPair(second, first);
        Release(first);
        Release(second);
        m_queue.erase(m_queue.begin(), m_queue.begin() + 2);
        break;
    case 4:  // near far far
    case 5:  // near far near
        ProcessPair(first, second);
        Release(first);
        Release(second);
        m_queue.erase(m_queue.begin(), m_queue.begin() + 2);
        break;
    case 6:  // near near far
        // Near, near, far: the oldest near takes the far block, and the middle near stays queued.
        ProcessPair(first, third);
        Release(first);
        Release(third);
        m_queue.pop_back();
        m_queue.pop_front();
        break;
    default:  // near near near
        // Three near blocks: the oldest is processed against dither instead of a far frame.
        ProcessPair(first, nullptr);
        Release(first);
        m_queue.pop_front();
        break;
    }
}

void CEchoFrontEnd::ProcessPair(CAudioBuffer* nearBlock, CAudioBuffer* farBlock)
{
    // A block of another size stays queued until the pairing removes it, but its samples
    // are never read: a near one is dropped, a far one counts as no far frame.
    if (!IsWholeFrame(nearBlock))
        return;
    if (farBlock != nullptr && !IsWholeFrame(farBlock))
        farBlock = nullptr;
    const short* nearPcm = nearBlock->Samples();
    if (m_micOn) {
        const int nearVad = nearBlock->level != 0 ? 1 : 0;
        const int farVad = farBlock != nullptr && farBlock->level != 0 ? 1 : 0;
        m_mic.Process(nearPcm, kFrameSamples, nearVad, farVad);
    }
    if (m_echoOn) {
        const short* farPcm;
        if (farBlock != nullptr) {
            farPcm = farBlock->Samples();
        } else {
            // With no far frame, the canceller gets low-level random samples from 0 to 15.
            for (auto& s : m_dither)
                s = static_cast<short>(m_random.Next() & 15);
            farPcm = m_dither.data();
        }
        // A request raised by any block of the frame is kept until the frame is done.
        int request = 0;
        for (int b = 0; b < kFrameSamples; b += kBlockSamples) {
            // The near input is the frame saved at the previous pairing, and it is cancelled in
            // place block by block.
            m_canceller.ProcessBlock(farPcm + b, &m_savedNear[b], &m_savedNear[b], kBlockSamples);
            // Of the ten blocks, the last non-zero request wins.
            if (m_canceller.DropRequest() != 0)
                request = m_canceller.DropRequest();
        }
        // The flags are set directly, as RequestDrop does, since m_lock is already held here.
        if (request > 0)
            m_dropNextNear = true;
        else if (request < 0)
            m_dropNextFar = true;
    }
    // The delayed frame goes out before the current one is saved, which makes capture one pairing
    // late.
    Emit(m_savedNear.data(), static_cast<int>(nearBlock->size));
    std::memcpy(m_savedNear.data(), nearPcm, kFrameBytes);
}

void CEchoFrontEnd::FarPostProcess(short* pcm, std::uint32_t bytes)
{
    if (pcm == nullptr)
        return;
    const int samples = static_cast<int>(bytes / 2);
    std::lock_guard<qv::CCriticalSection> guard(m_lock);
    bool silent = true;
    for (int i = 0; i < samples && silent; ++i)
        silent = pcm[i] == 0;
    // XOR on an all-zero frame leaves just the random values 0 to 15.
    if (silent)
        for (int i = 0; i < samples; ++i)
            pcm[i] = static_cast<short>(pcm[i] ^ static_cast<short>(m_random.Next() & 15));
    m_playHp.Process(pcm, samples);
}
