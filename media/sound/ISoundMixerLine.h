#pragma once
// One capture or playback device's volume and mute on a sound system's mixer. Changes
// made elsewhere (another program, the desktop's volume control) go to the listener on
// a thread of the line's own, with no lock of ours held.

#include <functional>

class ISoundMixerLine {
public:
    enum class Change { Volume, Mute };
    using Listener = std::function<void(Change change, int value)>;

    virtual ~ISoundMixerLine() = default;

    // source: a capture device, else a playback device, by its index in the sound
    // system's device list. The listener may be empty.
    virtual bool Open(bool source, int device, Listener listener) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // The volume range in the mixer's own units (valid while open).
    virtual int MinVolume() const = 0;
    virtual int MaxVolume() const = 0;
    // -1 when it cannot be read.
    virtual int Volume() = 0;
    virtual bool SetVolume(int volume) = 0;
    virtual int Mute() = 0;  // 1/0, -1 when it cannot be read
    virtual bool SetMute(bool mute) = 0;
};
