#pragma once
// The client handles of qtcpc: a 32-bit number per connection, safe to use from several
// threads (one receiving while another sends or disconnects).

#include "platform/qtcpc/FramedConnection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qtcpc {

class HandleTable {
public:
    static HandleTable& Instance();

    void Startup();
    // The last Cleanup releases every handle still open.
    void Cleanup();

    std::uint32_t Create();
    bool Connect(std::uint32_t handle, const char* address, std::uint16_t port, int limitMs);
    // The connection of a connected handle, or null. It stays valid while held, even if
    // the handle is closed meanwhile.
    std::shared_ptr<FramedConnection> Connection(std::uint32_t handle);
    void Disconnect(std::uint32_t handle);
    void Close(std::uint32_t handle);

private:
    struct Slot {
        ~Slot();
        std::mutex mutex;
        int fd = -1;  // the socket until it is connected
        std::shared_ptr<FramedConnection> connection;
        bool shut = false;
    };

    std::shared_ptr<Slot> Find(std::uint32_t handle);

    std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::shared_ptr<Slot>> m_slots;
    std::uint32_t m_next = 1;
    int m_users = 0;
};

}  // namespace qtcpc
