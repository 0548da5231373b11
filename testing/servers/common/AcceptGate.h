#pragma once
// The accepting side of a reference server's accept loop. Out of descriptors, accept
// fails while the connection waits in the listen backlog; retrying at once would only
// spin, so the gate rests a moment and tries again, and says once when that starts and
// once when connections are taken again.

#include <chrono>
#include <functional>
#include <string>

#include "platform/qtcpc/Listener.h"

class CAcceptGate {
public:
    // recovered false: out of descriptors; true: accepting again. line ends in "\n".
    using Log = std::function<void(bool recovered, const std::string& line)>;
    static constexpr auto kDescriptorPause = std::chrono::milliseconds(100);

    // name starts the log lines ("confserver: out of descriptors, new connections wait").
    CAcceptGate(qtcpc::Listener& listener, std::string name, Log log);

    // A new connection's descriptor, or -1 after timeoutMs, an error or a rest.
    int Accept(int timeoutMs);

private:
    qtcpc::Listener& m_listener;
    const std::string m_name;
    const Log m_log;
    bool m_outOfDescriptors = false;
};
