#pragma once
// The recording writer: one .qrf file per handle. A record keeps its type, its flag (read
// back as the record id), its bytes and the time it was written, in milliseconds since
// the file was opened. Calls on one handle are made one at a time by the caller.

#include <cstdint>

#include "platform/WinTypes.h"

using QRecWriterHandle = std::uintptr_t;

extern "C" {
// 0 when the file cannot be created.
QV_EXPORT QRecWriterHandle QRecWriter_Open(const char* path);
// header: kRecHeaderSize bytes. Nonzero when stored.
QV_EXPORT int QRecWriter_WriteHeader(QRecWriterHandle handle, const void* header);
// stream: kRecStreamSize bytes. The stream's index from 1, or 0 on failure.
QV_EXPORT int QRecWriter_AddStream(QRecWriterHandle handle, const void* stream);
// Nonzero when the record was stored.
QV_EXPORT int QRecWriter_Write(QRecWriterHandle handle, std::uint32_t type, std::uint32_t flag, const void* data,
                               std::uint32_t length);
// Completes the file; the handle is dead afterwards.
QV_EXPORT void QRecWriter_Close(QRecWriterHandle handle);
}
