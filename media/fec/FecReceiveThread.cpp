/*
 * Moves each frame the FEC decoder finishes into the playout cache, then sleeps on the decoder
 * until new data or Stop wakes it. Start clears the stop flag before launching, so the thread can
 * run again after a Stop.
 */
#include "media/fec/FecReceiveThread.h"

CFecReceiveThread::CFecReceiveThread(CFecDecoder* decoder, void* context, CVideoCache::FrameCallback callback,
                                     qv::IClock* clock, std::string iniPath)
    : CWorkThread("FecReceive"),
      m_decoder(decoder),
      m_context(context),
      m_callback(callback),
      m_cache(clock, std::move(iniPath))
{}

CFecReceiveThread::~CFecReceiveThread()
{
    Stop();
}

BOOL CFecReceiveThread::Start()
{
    m_stop = false;
    return CWorkThread::Start();
}

void CFecReceiveThread::Stop()
{
    m_stop = true;
    // Without this wake-up, the Join below could wait up to kIdleWaitMs.
    if (m_decoder)
        m_decoder->WakeWaiter();
    Join();
}

int CFecReceiveThread::Run()
{
    // The cache's own thread is started and stopped inside Run, so it lives exactly as long as
    // this loop.
    m_cache.Start(m_context, m_callback);
    while (!m_stop) {
        const BYTE* frame = nullptr;
        int length = 0;
        DWORD timestamp = 0;
        while (m_decoder && m_decoder->GetFrame(&frame, &length, &timestamp))
            if (length > 0)
                m_cache.Put(timestamp, frame, length);
        if (m_stop)
            break;
        if (m_decoder)
            m_decoder->WaitForData(kIdleWaitMs);
        else
            qv::SleepMs(kIdleWaitMs);
    }
    m_cache.Stop();
    return 0;
}
