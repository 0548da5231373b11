#include "whiteboard/WBThread.h"

CWBThread::~CWBThread()
{
    // Derived classes stop and join their thread in their own destructors; this is the
    // last resort so a thread never outlives the object silently.
    JoinThread();
}

bool CWBThread::StartThread()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { ThreadProc(); });
    return true;
}

void CWBThread::JoinThread()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
