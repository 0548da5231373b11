/*
 * Maps 32-bit client handles to slots that hold a bare socket until it connects and then a
 * FramedConnection built from it. The table mutex guards the map, the next number and the user
 * count, while each slot's own mutex guards its fd, connection and shut flag. Lookups copy a
 * slot's shared_ptr out under the table lock, so slow work on one handle never holds that lock.
 * Create comes before Connect; Disconnect or Close marks a slot shut, which also makes a Connect
 * still waiting give up.
 */
#include "platform/qtcpc/HandleTable.h"

#include "platform/qtcpc/ITransportLog.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qtcpc {

namespace {

// Waits for a non-blocking connect; true when it is up.
bool FinishConnect(int fd, int limitMs)
{
    // POLLOUT fires once the non-blocking connect has finished, well or not; limitMs goes straight
    // to poll, so a negative value waits for ever.
    pollfd pfd{fd, POLLOUT, 0};
    int r;
    do {
        r = poll(&pfd, 1, limitMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
        // A timeout is reported as ETIMEDOUT; on a poll error errno stays as poll set it.
        errno = r == 0 ? ETIMEDOUT : errno;
        return false;
    }
    int error = 0;
    socklen_t len = sizeof error;
    // Writable alone does not mean connected; SO_ERROR holds the connect's own result.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
        return false;
    }
    // Hands the connect result (0 when up) back through errno, which Connect saves right after.
    errno = error;
    return error == 0;
}

}  // namespace

HandleTable::Slot::~Slot()
{
    // Only a socket the slot still owns is closed; after a connect the FramedConnection owns it
    // and fd is -1.
    if (fd >= 0) {
        close(fd);
    }
}

HandleTable& HandleTable::Instance()
{
    // Never destroyed: a thread may still be in a receive while the program exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

void HandleTable::Startup()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_users;
}

void HandleTable::Cleanup()
{
    std::unordered_map<std::uint32_t, std::shared_ptr<Slot>> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the last owner's Cleanup releases what is left.
        if (m_users == 0 || --m_users > 0) {
            return;
        }
        // Emptying the map under the lock makes every later Find fail; the shutdowns then run
        // without the table lock.
        left.swap(m_slots);
    }
    for (auto& entry : left) {
        std::lock_guard<std::mutex> lock(entry.second->mutex);
        // Slots are shut, not destroyed: a thread still holding a slot or connection keeps it
        // alive, and shut makes a pending Connect fail.
        entry.second->shut = true;
        if (entry.second->connection) {
            entry.second->connection->Shutdown();
        }
    }
}

std::uint32_t HandleTable::Create()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LogLine(kLogError, "qtcpc: cannot create a socket (errno %d)\n", errno);
        // 0 signals failure because it is never a handle.
        return 0;
    }
    auto slot = std::make_shared<Slot>();
    slot->fd = fd;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbers are not reused while a handle holds them; 0 is never a handle.
    while (m_next == 0 || m_slots.count(m_next) != 0) {
        ++m_next;
    }
    std::uint32_t handle = m_next++;
    m_slots.emplace(handle, std::move(slot));
    return handle;
}

std::shared_ptr<HandleTable::Slot> HandleTable::Find(std::uint32_t handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slots.find(handle);
    return it == m_slots.end() ? nullptr : it->second;
}

bool HandleTable::Connect(std::uint32_t handle, const char* address, std::uint16_t port, int limitMs)
{
    // The copied pointer keeps the slot alive even if Close erases it during the connect.
    std::shared_ptr<Slot> slot = Find(handle);
    if (!slot || address == nullptr) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &addr.sin_addr) != 1) {
        LogLine(kLogError, "qtcpc: cannot connect: \"%.64s\" is not an IPv4 address\n", address);
        return false;
    }
    int fd;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        // Refuses a handle that is already connected, disconnected or closed.
        if (slot->fd < 0 || slot->shut || slot->connection) {
            return false;
        }
        // The connect runs without the slot lock, so Disconnect can take it meanwhile.
        fd = slot->fd;
    }
    // The slot keeps the socket open meanwhile; Disconnect aborts the attempt by shutting
    // it down.
    int flags = fcntl(fd, F_GETFL);
    // Non-blocking, so connect returns at once with EINPROGRESS and limitMs bounds the wait.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ||
              (errno == EINPROGRESS && FinishConnect(fd, limitMs));
    // Saved before fcntl can overwrite errno.
    const int error = errno;
    // The socket goes back to blocking mode before FramedConnection gets it.
    fcntl(fd, F_SETFL, flags);

    std::lock_guard<std::mutex> lock(slot->mutex);
    // A Disconnect or Close during the attempt wins even over a finished connect and is logged as
    // ECONNABORTED; the fd stays with the slot.
    if (!up || slot->shut) {
        LogLine(kLogImportant, "qtcpc: cannot connect to %.64s:%u (errno %d)\n", address, unsigned(port),
                up ? ECONNABORTED : error);
        return false;
    }
    slot->connection = std::make_shared<FramedConnection>(fd);
    // The connection owns the socket now, so ~Slot must not close it too.
    slot->fd = -1;
    return true;
}

std::shared_ptr<FramedConnection> HandleTable::Connection(std::uint32_t handle)
{
    std::shared_ptr<Slot> slot = Find(handle);
    if (!slot) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    return slot->connection;
}

void HandleTable::Disconnect(std::uint32_t handle)
{
    std::shared_ptr<Slot> slot = Find(handle);
    if (!slot) {
        return;
    }
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->shut = true;
    if (slot->connection) {
        slot->connection->Shutdown();
    } else if (slot->fd >= 0) {
        // Shutting down the bare socket wakes a Connect waiting in poll without closing a
        // descriptor it still uses.
        shutdown(slot->fd, SHUT_RDWR);
    }
}

void HandleTable::Close(std::uint32_t handle)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_slots.find(handle);
        if (it == m_slots.end()) {
            return;
        }
        slot = std::move(it->second);
        // From here Find fails for this number and Create may reuse it; the slot lives on in this
        // pointer and in any other holder.
        m_slots.erase(it);
    }
    // A receiver still holding the connection keeps it alive; it must not block for
    // ever on a handle nobody can reach any more.
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->shut = true;
    if (slot->connection) {
        slot->connection->Shutdown();
    }
}

}  // namespace qtcpc
