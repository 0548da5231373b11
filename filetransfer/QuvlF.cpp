/*
 * Exports the library's C interface as thin wrappers over one process-wide CFtpManager, which runs
 * the upload and download tasks and answers for the ids callers poll, page and stop. The variants
 * differ only in the flags they pass: plain sends pass FALSE for the JPEG copy and page mode,
 * plain receives FALSE for page mode. A static QuvlFApp sets up the error log when the library's
 * globals are constructed.
 */
#include "filetransfer/QuvlF.h"

#include <cctype>

#include "common/TraceLog.h"
#include "filetransfer/CFtpManager.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"

namespace {

// The library's log lives in the folder of the program that loaded it.
struct QuvlFApp {
    // g_app is defined before g_manager in this file, so the log is configured before the manager
    // is constructed.
    QuvlFApp()
    {
        g_TraceLog.SetOutput(TRACE_OUTPUT_FILE);
        g_TraceLog.SetLevel(TRACE_LEVEL_ERROR);
        // Without a data folder the program says why; the library keeps no log then.
        const std::string dir = qv::FoundDataDir();
        // A result shorter than 4 characters counts as no data folder, and then no log is opened.
        if (dir.size() >= 4) {
            // 0700 keeps the log folder to its owning user.
            qv::MakeDataDirs(dir + "log", 0700);
            OpenModuleTraceLog(dir, "QuvlF");
            WriteTrace("QuvlF Start \n");
        }
    }
};

QuvlFApp g_app;
CFtpManager g_manager;

}  // namespace

extern "C" {

int QuvlF_SendFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                   const char* szServerIp, int port, int filecount, BOOL cmpFlag)
{
    // Arguments pass through unchanged; the FALSE after filecount turns off the JPEG copy, the
    // last FALSE turns off page mode.
    return g_manager.SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, FALSE, cmpFlag,
                              FALSE);
}

int QuvlF_RecFile(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                  const char* szServerIp, int port, int filecount, BOOL cmpFlag, WORD extra)
{
    return g_manager.RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, extra,
                             FALSE);
}

int QuvlF_RecFileLimited(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                         const char* szServerIp, int port, int filecount, BOOL cmpFlag, WORD extra, DWORD dwMaxFileSize)
{
    // The same call as QuvlF_RecFile with the size limit added as the last argument.
    return g_manager.RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, extra,
                             FALSE, dwMaxFileSize);
}

int QuvlF_StopSend(int id)
{
    return g_manager.StopSend(id);
}

int QuvlF_StopRec(int id)
{
    return g_manager.StopRec(id);
}

int QuvlF_GetSendState(int id, int* pIndex, int* pPercent, int* pDone)
{
    return g_manager.GetSendState(id, pIndex, pPercent, pDone);
}

int QuvlF_GetRecState(int id, int* pIndex, int* pPercent, int* pDone)
{
    return g_manager.GetRecState(id, pIndex, pPercent, pDone);
}

int QuvlF_RecFileByPage(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                        const char* szServerIp, int port, int filecount, BOOL cmpFlag, BOOL nPageMode)
{
    // The page-mode download passes 0 for extra.
    return g_manager.RecFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, cmpFlag, 0,
                             nPageMode);
}

int QuvlF_RequestRecPage(int id, int index)
{
    return g_manager.RequestRecPage(id, index);
}

int QuvlF_SendFileByPage(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                         const char* szServerIp, int port, int filecount, BOOL cmpFlag, BOOL nPageMode)
{
    return g_manager.SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, FALSE, cmpFlag,
                              nPageMode);
}

int QuvlF_RequestSendPage(int id, int index)
{
    return g_manager.RequestSendPage(id, index);
}

int QuvlF_SendFileEx(DWORD ConfiD, const BYTE* szFileId, DWORD dwFilepWd, const char* const* lpszlocalfile,
                     const char* szServerIp, int port, int filecount, BOOL bConvertJpeg, BOOL cmpFlag, BOOL nPageMode)
{
    // The only send export that passes bConvertJpeg through.
    return g_manager.SendFile(ConfiD, szFileId, dwFilepWd, lpszlocalfile, szServerIp, port, filecount, bConvertJpeg,
                              cmpFlag, nPageMode);
}

// tolower is given each character as unsigned char, since a negative char other than EOF lies
// outside its domain.
char* strlwr(char* text)
{
    if (text != nullptr)
        for (char* p = text; *p != '\0'; ++p)
            *p = char(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

}  // extern "C"
