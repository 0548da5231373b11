#include "testing/servers/common/AcceptGate.h"

#include <cerrno>
#include <thread>

CAcceptGate::CAcceptGate(qtcpc::Listener& listener, std::string name, Log log)
    : m_listener(listener), m_name(std::move(name)), m_log(std::move(log))
{
}

int CAcceptGate::Accept(int timeoutMs)
{
    errno = 0;
    const int fd = m_listener.Accept(timeoutMs);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) {
            if (!m_outOfDescriptors)
                m_log(false, m_name + ": out of descriptors, new connections wait\n");
            m_outOfDescriptors = true;
            std::this_thread::sleep_for(kDescriptorPause);
        }
        return -1;
    }
    if (m_outOfDescriptors)
        m_log(true, m_name + ": accepting connections again\n");
    m_outOfDescriptors = false;
    return fd;
}
