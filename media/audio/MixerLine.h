#pragma once
// One volume control of the sound card (the microphone input line, the speaker output
// line). The device layer provides the real one; the level control only needs this.

class IMixerLine {
public:
    virtual ~IMixerLine() = default;
    // Current volume in the line's own units, or -1 when it cannot be read.
    virtual int GetVolume() = 0;
    virtual int GetMinVolume() = 0;
    virtual int GetMaxVolume() = 0;
    virtual bool SetVolume(int volume) = 0;
};
