/*
 * Holds a raw pointer to the stream and forwards each call one to one. Only CVideoLocal's name is
 * declared here, so including this header does not bring in the media-control header.
 */
#pragma once
// ICaptureCamera over the media engine's local video stream of one media-control object.

#include "client/devices/ICaptureCamera.h"

class CVideoLocal;

class CVideoLocalCamera final : public ICaptureCamera {
public:
    explicit CVideoLocalCamera(CVideoLocal* stream) : m_stream(stream) {}

    BOOL StartCapture(int device, int encoder, int encodeMode, int frameRate, int secondQuality, int secondBitRate,
                      int firstQuality, int firstBitRate, int maxBitRate, int width, int height) override;
    void StopCapture() override;
    void SelectInput(int input) override;
    int GetInputCount() override;
    int GetInputName(int index, char* buffer, int size) override;
    int GetSizeCount() override;
    int GetSize(int index, int size[2]) override;
    void SetEncodeMode(BOOL fec, int k, int m) override;
    void SetVideoWidth(BYTE sizeType) override;
    int ShowPropertyPage(void* owner) override;

private:
    // Set only by the constructor and never deleted here.
    CVideoLocal* m_stream;
};
