#pragma once
// The live recorder library (libQVLiveRec.so): records one video window's pictures and
// the conference sound into a WMV file (ASF with WMV2 video and WMA audio).
//
// The caller creates a recorder, hands it raw pictures and PCM blocks from any number of
// threads, and destroys it; a handle belongs to one recording only. Writing never waits:
// a sample that finds the recorder's queue full is dropped. Encoding and file writing
// happen on the recorder's own writer thread.

#include <cstddef>

#include "media/audio/WaveFormat.h"
#include "platform/WinTypes.h"

constexpr int kWmvPathChars = 260;

// The block the caller fills to start a recording.
struct ST_WMV_RECORD_PARAM {
    DWORD dwAudioBitRate;   // bit/s
    WAVEFORMATEX wfxAudio;  // the PCM blocks' format
    WORD wWidth;
    WORD wHeight;
    WORD wFrameRate;       // frames per second
    WORD wBitCount;        // bits per pixel
    DWORD dwCompression;   // BI_RGB, BI_BITFIELDS (16-bit RGB565) or a FourCC
    WORD wKeyInterval;     // seconds between key frames
    WORD wQuality;         // 0..100
    DWORD dwVideoBitRate;  // bit/s
    BOOL bRecordAudio;
    BOOL bRecordVideo;
    char szPath[kWmvPathChars];  // the WMV file, NUL-terminated
};
// The block stays inside the process: members in their natural alignment.
static_assert(offsetof(ST_WMV_RECORD_PARAM, wWidth) == 24 && offsetof(ST_WMV_RECORD_PARAM, szPath) == 52);

enum WMV_SAMPLE_TYPE : DWORD {
    WMV_SAMPLE_AUDIO = 26,  // PCM bytes in the block's audio format
    WMV_SAMPLE_VIDEO = 27,  // one raw picture in the block's picture format
};

using QVLIVEREC_HANDLE = void*;

extern "C" {
// A recording writing into param->szPath; NULL for a NULL block, a block asking for
// neither half, encoders that do not open or a file that cannot be created.
QV_EXPORT QVLIVEREC_HANDLE QVLiveRec_CreateRecorder(const ST_WMV_RECORD_PARAM* param);
// Queues one sample; 1, 0 for a NULL handle. A sample the queue cannot take is dropped.
QV_EXPORT int QVLiveRec_WriteSample(QVLIVEREC_HANDLE handle, DWORD type, const void* data, DWORD length);
// Finishes the file, frees the recorder and clears *handle; 0 when *handle is NULL.
QV_EXPORT int QVLiveRec_DestroyRecorder(QVLIVEREC_HANDLE* handle);
}
