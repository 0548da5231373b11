#pragma once
// The exported functions of libQV_Media.so.

#include "media/control/IConfMediaControl.h"
#include "media/control/IMediaPlayControl.h"
#include "platform/WinTypes.h"

extern "C" {

// bLite 0: the main camera's object (audio and video); otherwise an extra camera's.
// Init has run; nullptr only when the object cannot be allocated.
QV_EXPORT IConfMediaControl* QVMedia_CreateMediaControl(int bLite);
// Uninit, then delete; nullptr is ignored.
QV_EXPORT void QVMedia_DestroyMediaControl(IConfMediaControl* pControl);
QV_EXPORT void VIDEORenderEnablePostProc(unsigned long hRender, BOOL bEnable);
QV_EXPORT int QVMedia_Audio_GetCapDeviceName(unsigned nIndex, char* buf, unsigned nSize);
QV_EXPORT int QVMedia_Audio_GetCapDevicesCount();
QV_EXPORT unsigned char QVMedia_Audio_GetCodecCount();
QV_EXPORT unsigned QVMedia_Audio_GetCodecName(unsigned char nIndex, unsigned char* pCodecID, char* buf, unsigned nSize);
QV_EXPORT int QVMedia_Audio_GetPlayDeviceName(unsigned nIndex, char* buf, unsigned nSize);
QV_EXPORT int QVMedia_Audio_GetPlayDevicesCount();
QV_EXPORT IMediaPlayControl* QVMedia_CreateMediaPlayControl();
QV_EXPORT void QVMedia_DestroyMediaPlayControl(IMediaPlayControl* pControl);
QV_EXPORT int QVMedia_Video_GetDeviceName(int nIndex, char* buf, int nSize);
QV_EXPORT int QVMedia_Video_GetDevicesCount();
QV_EXPORT int QVMedia_Video_GetEncoderCount();
QV_EXPORT int QVMedia_Video_GetEncoderName(int nIndex, char* buf, int nSize);

}  // extern "C"
