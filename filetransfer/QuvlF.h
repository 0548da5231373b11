#pragma once
// libQuvlF.so: the suite's file transfer client. Callers start upload and download
// tasks against the file server, poll them, reorder files in page mode and stop every
// task they started (also a finished one). Every export may be called from any thread.

#include "filetransfer/CFtpMgrBase.h"
#include "platform/WinTypes.h"

extern "C" {

QV_EXPORT int QuvlF_SendFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                             const char* szServerIp, int port, int filecount, BOOL cmpFlag);
QV_EXPORT int QuvlF_RecFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                            const char* szServerIp, int port, int filecount, BOOL cmpFlag, WORD extra);
// QuvlF_RecFile for a file of known size: a file the server reports larger than
// dwMaxFileSize bytes is not fetched, and the task ends with FTP_STATUS_TOOLARGE.
QV_EXPORT int QuvlF_RecFileLimited(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd,
                                   const char* const* lpszlocalfile, const char* szServerIp, int port, int filecount,
                                   BOOL cmpFlag, WORD extra, DWORD dwMaxFileSize);
QV_EXPORT int QuvlF_StopSend(int id);
QV_EXPORT int QuvlF_StopRec(int id);
QV_EXPORT int QuvlF_GetSendState(int id, int* pIndex, int* pPercent, int* pDone);
QV_EXPORT int QuvlF_GetRecState(int id, int* pIndex, int* pPercent, int* pDone);
QV_EXPORT int QuvlF_RecFileByPage(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                                  const char* szServerIp, int port, int filecount, BOOL cmpFlag, BOOL nPageMode);
QV_EXPORT int QuvlF_RequestRecPage(int id, int index);
QV_EXPORT int QuvlF_SendFileByPage(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd,
                                   const char* const* lpszlocalfile, const char* szServerIp, int port, int filecount,
                                   BOOL cmpFlag, BOOL nPageMode);
QV_EXPORT int QuvlF_RequestSendPage(int id, int index);
QV_EXPORT int QuvlF_SendFileEx(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                               const char* szServerIp, int port, int filecount, BOOL bConvertJpeg, BOOL cmpFlag,
                               BOOL nPageMode);
// Lower-cases the text in place by the C library's character classes; returns it.
QV_EXPORT char* strlwr(char* text);

}  // extern "C"
