#pragma once
// ICaptureAudio over the main camera's audio stream in the media engine.

#include "client/devices/ICaptureAudio.h"

class CAudioStream;

class CAudioStreamCapture final : public ICaptureAudio {
public:
    explicit CAudioStreamCapture(CAudioStream* stream) : m_stream(stream) {}

    BOOL StartCapture(int device) override;
    void StopCapture() override;
    BOOL StartPlay(int device) override;
    void StopPlay() override;
    BOOL SetParam(DWORD id, int* value) override;

private:
    CAudioStream* m_stream;
};
