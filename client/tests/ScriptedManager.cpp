/*
 * Counts the poll, moves the optional clock, then replays the script or repeat value.
 */
#include "client/tests/ScriptedManager.h"

namespace maintest {

int ScriptedManager::PollRecv()
{
    ++calls;
    if (m_clock)
        m_clock->Advance(m_step);
    if (m_results.empty())
        return m_repeat;
    const int result = m_results.front();
    m_results.pop_front();
    return result;
}

}  // namespace maintest
