#pragma once
// The recording reader: opens a .qrf file and, while playing, delivers its records in
// time order and at their pace to a callback, from a thread of its own. The callback is
// never called after Pause or Close has returned.

#include <cstdint>

#include "platform/WinTypes.h"

using QRecReaderHandle = std::uintptr_t;

// (context, record type, record id, data, length, time position in ms) -> 1.
// Type REC_STREAM_END (0) marks the end of the recording.
using RecReadCallback = int (*)(void* context, std::uint16_t type, std::uint16_t id, const void* data,
                                std::uint16_t length, std::uint32_t timeMs);

extern "C" {
// path: at most 259 bytes. 0 when the file cannot be opened or is not a recording.
QV_EXPORT QRecReaderHandle QRecReader_Open(const char* path, RecReadCallback callback, void* context);
// The recording's length in ms (the time of its last record).
QV_EXPORT int QRecReader_GetDuration(QRecReaderHandle handle, std::uint32_t* out);
// Copies the header block (83 ints) into out; 0 when the recording has none.
QV_EXPORT int QRecReader_GetInfo(QRecReaderHandle handle, int out[83]);
QV_EXPORT int QRecReader_Play(QRecReaderHandle handle);
QV_EXPORT int QRecReader_Seek(QRecReaderHandle handle, std::uint32_t positionMs);
QV_EXPORT int QRecReader_Pause(QRecReaderHandle handle);
QV_EXPORT void QRecReader_Close(QRecReaderHandle handle);
}
