/*
 * Implements each ICaptureCamera call by passing its arguments unchanged to the CVideoLocal stream
 * given at construction and returning the stream's result. m_stream is used without a null check,
 * so it must be set and outlive this object.
 */
#include "client/devices/VideoLocalCamera.h"

#include "client/devices/EngineSlotCall.h"
#include "media/control/VideoLocal.h"

QV_ENGINE_SLOT_CALL BOOL CVideoLocalCamera::StartCapture(int device, int encoder, int encodeMode, int frameRate,
                                                         int secondQuality, int secondBitRate, int firstQuality,
                                                         int firstBitRate, int maxBitRate, int width, int height)
{
    // Arguments go in the declared order, second quality and bit rate before the first.
    return m_stream->StartCapture(device, encoder, encodeMode, frameRate, secondQuality, secondBitRate, firstQuality,
                                  firstBitRate, maxBitRate, width, height);
}

QV_ENGINE_SLOT_CALL void CVideoLocalCamera::StopCapture()
{
    m_stream->StopCapture();
}

QV_ENGINE_SLOT_CALL void CVideoLocalCamera::SelectInput(int input)
{
    m_stream->SelectInput(input);
}

QV_ENGINE_SLOT_CALL int CVideoLocalCamera::GetInputCount()
{
    return m_stream->GetInputCount();
}

// buffer and size pass through untouched, so the stream's own rules on length and termination
// apply.
QV_ENGINE_SLOT_CALL int CVideoLocalCamera::GetInputName(int index, char* buffer, int size)
{
    return m_stream->GetInputName(index, buffer, size);
}

QV_ENGINE_SLOT_CALL int CVideoLocalCamera::GetSizeCount()
{
    return m_stream->GetSizeCount();
}

QV_ENGINE_SLOT_CALL int CVideoLocalCamera::GetSize(int index, int size[2])
{
    return m_stream->GetSize(index, size);
}

QV_ENGINE_SLOT_CALL void CVideoLocalCamera::SetEncodeMode(BOOL fec, int k, int m)
{
    m_stream->SetEncodeMode(fec, k, m);
}

QV_ENGINE_SLOT_CALL void CVideoLocalCamera::SetVideoWidth(BYTE sizeType)
{
    m_stream->SetVideoWidth(sizeType);
}

QV_ENGINE_SLOT_CALL int CVideoLocalCamera::ShowPropertyPage(void* owner)
{
    return m_stream->ShowPropertyPage(owner);
}
