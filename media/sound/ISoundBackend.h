#pragma once
// What the audio devices need from a sound system: the lists of capture and playback
// devices and blocking 16-bit mono streams on one of them. A device index names the
// same device in the lists and when a stream is opened. Read and Write block until
// the samples are through; Abort, from any thread, makes a blocked call return -1.

#include <memory>
#include <string>
#include <vector>

// Playback streams hold at most this many 20 ms blocks ahead of what is heard. A player
// whose stream can wait for room mixes each block only when a whole block has room, so
// one block less is queued when the mix is made; the block it hands back as echo
// reference is the one being heard. Every block more is 20 ms more between a member's
// mouth and the others' ears.
constexpr int kPlaybackBlocks = 2;

struct SoundDeviceInfo {
    std::string name;         // the sound system's own name for the device
    std::string description;  // what a user is shown
};

class ISoundStream {
public:
    virtual ~ISoundStream() = default;
    // Both return the samples done (all of them) or -1 with ErrorText() set.
    virtual int Read(short* samples, int count) = 0;
    virtual int Write(const short* samples, int count) = 0;
    // Playback streams that can tell when there is room say so; WaitForRoom then blocks
    // until `count` samples can be written without waiting (1), or returns -1 as Write.
    virtual bool WaitsForRoom() const { return false; }
    virtual int WaitForRoom(int count)
    {
        (void)count;
        return 0;
    }
    // How long a sample written now takes to be heard (ms), from the sound system's own
    // account of what it still holds; -1 when the stream cannot tell.
    virtual int DelayMs() { return -1; }
    // How often a playback stream has run dry so far (heard as a gap), by the sound
    // system's own count; 0 where it keeps none.
    virtual int Underflows() { return 0; }
    virtual void Abort() = 0;
    virtual std::string ErrorText() = 0;
};

class ISoundBackend {
public:
    virtual ~ISoundBackend() = default;
    virtual const char* Name() const = 0;
    virtual std::vector<SoundDeviceInfo> CaptureDevices() = 0;
    virtual std::vector<SoundDeviceInfo> PlaybackDevices() = 0;
    // nullptr with error set when the device cannot be opened at that rate.
    virtual std::unique_ptr<ISoundStream> OpenCapture(int device, int rate, std::string& error) = 0;
    virtual std::unique_ptr<ISoundStream> OpenPlayback(int device, int rate, std::string& error) = 0;
};
