#pragma once
// The recording volume of a capture device. A sound server has no input selector: the
// device opened is the only source (source 0) and the source callback never fires.

#include "media/sound/VolumeLine.h"

class CVolumeIn : public CVolumeLine {
public:
    using SourceCallback = void (*)(int source, void* user);

    CVolumeIn() = default;
    // Over a given mixer line (the sound system's own otherwise).
    explicit CVolumeIn(std::unique_ptr<ISoundMixerLine> line) : CVolumeLine(std::move(line)) {}
    ~CVolumeIn() override;

    virtual int Open(int device);
    virtual void Close();
    virtual void SetSourceCallback(SourceCallback fn, void* user);
    // The current source; -1 while closed.
    int GetCurrentSource() const { return m_line->IsOpen() ? 0 : -1; }

private:
    SourceCallback m_sourceCallback = nullptr;
    void* m_sourceUser = nullptr;
};
