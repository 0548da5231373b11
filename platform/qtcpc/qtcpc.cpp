/*
 * Exposes the transport as a C-callable handle API by forwarding each call to the process-wide
 * HandleTable singleton. Send, SendBatch and the receives look up the connection for the handle
 * and call it directly, returning -1 when the lookup yields nothing. The three receive entry
 * points differ only in the limit they pass: -1 for the untimed receive, or a millisecond count
 * built from seconds and milliseconds. Connect always uses the fixed 15-second limit.
 */
#include "platform/qtcpc/qtcpc.h"

#include "platform/qtcpc/HandleTable.h"

#include <climits>
#include <cstdint>

using qtcpc::HandleTable;

namespace {

// How long a connect may take before it counts as failed.
constexpr int kConnectLimitMs = 15000;

int LimitMs(int seconds, int milliseconds)
{
    // Negative parts count as 0, and the sum is formed in 64 bits so a large seconds value cannot
    // overflow int; e.g. (2, 500) gives 2500 and (-3, 50) gives 50.
    const std::int64_t ms = std::int64_t(seconds < 0 ? 0 : seconds) * 1000 + (milliseconds < 0 ? 0 : milliseconds);
    // Capped at INT_MAX: 3,000,000 seconds gives 3,000,000,000 ms, which is returned as
    // 2,147,483,647.
    return ms > INT_MAX ? INT_MAX : int(ms);
}

int Receive(std::uint32_t handle, void* buffer, int capacity, int limitMs)
{
    auto connection = HandleTable::Instance().Connection(handle);
    // An unknown or released handle yields -1, which every receive variant reports as a lost
    // connection.
    return connection ? connection->Recv(buffer, capacity, limitMs) : -1;
}

}  // namespace

extern "C" {

void qtcpc_Startup()
{
    HandleTable::Instance().Startup();
}

void qtcpc_Cleanup()
{
    HandleTable::Instance().Cleanup();
}

std::uint32_t qtcpc_CreateSocket()
{
    return HandleTable::Instance().Create();
}

int qtcpc_Connect(std::uint32_t handle, const char* address, std::uint16_t port)
{
    // The table's bool result is reduced to exactly 1 or 0.
    return HandleTable::Instance().Connect(handle, address, port, kConnectLimitMs) ? 1 : 0;
}

int qtcpc_Send(std::uint32_t handle, const void* data, int length)
{
    auto connection = HandleTable::Instance().Connection(handle);
    return connection ? connection->Send(data, length) : -1;
}

int qtcpc_SendBatch(std::uint32_t handle, const void* const* messages, const int* lengths, int count)
{
    auto connection = HandleTable::Instance().Connection(handle);
    return connection ? connection->SendBatch(messages, lengths, count) : -1;
}

int qtcpc_Recv(std::uint32_t handle, void* buffer, int capacity)
{
    // -1 is kept apart from 0, which is what RecvTimeout(..., 0) produces and which the tests
    // expect to return at once.
    return Receive(handle, buffer, capacity, -1);
}

int qtcpc_RecvTimeout(std::uint32_t handle, void* buffer, int capacity, int seconds)
{
    return Receive(handle, buffer, capacity, LimitMs(seconds, 0));
}

int qtcpc_RecvTimeoutEx(std::uint32_t handle, void* buffer, int capacity, int seconds, int milliseconds)
{
    return Receive(handle, buffer, capacity, LimitMs(seconds, milliseconds));
}

void qtcpc_Disconnect(std::uint32_t handle)
{
    HandleTable::Instance().Disconnect(handle);
}

void qtcpc_CloseSocket(std::uint32_t* handle)
{
    // Only the pointed-to value is read and *handle is left as it was, so callers must clear their
    // copy themselves.
    if (handle != nullptr) {
        HandleTable::Instance().Close(*handle);
    }
}

}  // extern "C"
