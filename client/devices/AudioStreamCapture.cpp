/*
 * Forwards each ICaptureAudio call unchanged to the CAudioStream given at construction, which is
 * not deleted here. The methods returning BOOL give TRUE for any nonzero engine result and FALSE
 * for zero.
 */
#include "client/devices/AudioStreamCapture.h"

#include "client/devices/EngineSlotCall.h"
#include "media/control/AudioStream.h"

QV_ENGINE_SLOT_CALL BOOL CAudioStreamCapture::StartCapture(int device)
{
    return m_stream->StartCapture(device) != 0;
}

QV_ENGINE_SLOT_CALL void CAudioStreamCapture::StopCapture()
{
    m_stream->StopCapture();
}

QV_ENGINE_SLOT_CALL BOOL CAudioStreamCapture::StartPlay(int device)
{
    return m_stream->StartPlay(device) != 0;
}

QV_ENGINE_SLOT_CALL void CAudioStreamCapture::StopPlay()
{
    m_stream->StopPlay();
}

QV_ENGINE_SLOT_CALL BOOL CAudioStreamCapture::SetParam(DWORD id, int* value)
{
    return m_stream->SetParam(id, value) != 0;
}
