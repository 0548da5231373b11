/*
 * Wraps one listener accept: an EMFILE or ENFILE failure marks a shortage and sleeps
 * kDescriptorPause, the next accepted descriptor clears the mark, and the log hears each edge
 * once.
 */
#include "testing/servers/common/AcceptGate.h"

#include <cerrno>
#include <thread>

CAcceptGate::CAcceptGate(qtcpc::Listener& listener, Log log) : m_listener(listener), m_log(std::move(log)) {}

int CAcceptGate::Accept(int timeoutMs)
{
    // Cleared so that a leftover errno is not read as a shortage.
    errno = 0;
    const int fd = m_listener.Accept(timeoutMs);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) {
            if (!m_outOfDescriptors && m_log)
                m_log("out of descriptors, new connections wait", false);
            m_outOfDescriptors = true;
            std::this_thread::sleep_for(kDescriptorPause);
        }
        return -1;
    }
    if (m_outOfDescriptors && m_log)
        m_log("accepting connections again", true);
    m_outOfDescriptors = false;
    return fd;
}
