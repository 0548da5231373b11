#pragma once
// The message transport between the suite and its servers. One send is one message at
// the peer and one successful receive returns one whole message. On the stream each
// message travels as a 4-byte little-endian length N (1..16,777,216) and its N bytes.
// A frame that is larger than the receiver's buffer, or whose length is out of range,
// ends the connection with an error result.

#include <cstdint>

namespace qtcpc {
constexpr std::uint32_t kMaxMessage = 16u * 1024u * 1024u;
}

extern "C" {

void qtcpc_Startup();
void qtcpc_Cleanup();
// A new handle, 0 on failure.
std::uint32_t qtcpc_CreateSocket();
// Non-zero when connected; blocks until connected or failed.
int qtcpc_Connect(std::uint32_t handle, const char* address, std::uint16_t port);
// Bytes sent: length on success, anything else is a failure.
int qtcpc_Send(std::uint32_t handle, const void* data, int length);
// Several messages in one go (at most 32), each its own message at the peer, in order:
// count when all were sent, anything else is a failure.
int qtcpc_SendBatch(std::uint32_t handle, const void* const* messages, const int* lengths, int count);
// Length of one message; 0 or less when the connection ended.
int qtcpc_Recv(std::uint32_t handle, void* buffer, int capacity);
// Length of one message; 0 when none arrived within the limit; below 0 when the
// connection is lost or not connected.
int qtcpc_RecvTimeout(std::uint32_t handle, void* buffer, int capacity, int seconds);
int qtcpc_RecvTimeoutEx(std::uint32_t handle, void* buffer, int capacity, int seconds, int milliseconds);
// Shuts the connection down; a receive blocked on the handle returns at once.
void qtcpc_Disconnect(std::uint32_t handle);
// Releases the handle; the caller then sets its copy to 0.
void qtcpc_CloseSocket(std::uint32_t* handle);

}  // extern "C"
