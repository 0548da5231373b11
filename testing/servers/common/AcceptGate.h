#pragma once
// The accepting side of a reference server's accept loop. Out of descriptors, accept
// fails while the connection waits in the listen backlog; retrying at once would only
// spin, so the gate rests a moment and tries again, and says once when that starts and
// once when connections are taken again.

#include <chrono>
#include <functional>

#include "platform/qtcpc/Listener.h"

class CAcceptGate {
public:
    // One line about the descriptor shortage: its start, or (recovered) its end.
    using Log = std::function<void(const char* line, bool recovered)>;
    static constexpr auto kDescriptorPause = std::chrono::milliseconds(100);

    CAcceptGate(qtcpc::Listener& listener, Log log);

    // A new connection's descriptor, or -1 after timeoutMs, an error or a rest.
    int Accept(int timeoutMs);

private:
    qtcpc::Listener& m_listener;
    const Log m_log;
    bool m_outOfDescriptors = false;
};
