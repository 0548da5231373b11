#pragma once
// The capture and playback device lists the conference client shows. Entry k is the
// device that index k opens in the capture and playback devices and the mixers.

#include <cstdint>

#include "media/sound/ISoundBackend.h"

struct AUDIO_DEVICE_ENTRY {
    std::uint32_t index = 0;
    char name[128] = {};        // the sound system's name, zero-terminated (cut when longer)
    char description[64] = {};  // zero-terminated, at most 63 characters
};

constexpr int kMaxAudioDevices = 20;

// Fills table (room for kMaxAudioDevices) from the backend's list; returns the count.
// Devices after the 20th are not listed.
int BuildAudioDeviceList(ISoundBackend& backend, bool capture, AUDIO_DEVICE_ENTRY* table);
