/*
 * Forwards each file-transfer call of the client unchanged to the QuvlF_ function of the same name
 * and returns that function's result. The calls cover sending and receiving files page by page,
 * querying a task's progress, requesting a page, and stopping a task.
 */
#include "filetransfer/QuvlF.h"
#include "whiteboard/IQuvlFApi.h"

int CQuvlFClient::SendFileByPage(DWORD confId, const BYTE* key, DWORD password, const char* const* paths,
                                 const char* address, int port, int count, BOOL compress, BOOL pageMode)
{
    return QuvlF_SendFileByPage(confId, key, password, paths, address, port, count, compress, pageMode);
}

int CQuvlFClient::RecFileByPage(DWORD confId, const BYTE* key, DWORD password, const char* const* paths,
                                const char* address, int port, int count, BOOL compress, BOOL pageMode)
{
    return QuvlF_RecFileByPage(confId, key, password, paths, address, port, count, compress, pageMode);
}

// The index, percent and done pointers are handed on exactly as given.
int CQuvlFClient::GetSendState(int task, int* index, int* percent, int* done)
{
    return QuvlF_GetSendState(task, index, percent, done);
}

int CQuvlFClient::GetRecState(int task, int* index, int* percent, int* done)
{
    return QuvlF_GetRecState(task, index, percent, done);
}

int CQuvlFClient::RequestSendPage(int task, int page)
{
    return QuvlF_RequestSendPage(task, page);
}
int CQuvlFClient::RequestRecPage(int task, int page)
{
    return QuvlF_RequestRecPage(task, page);
}
int CQuvlFClient::StopSend(int task)
{
    return QuvlF_StopSend(task);
}
int CQuvlFClient::StopRec(int task)
{
    return QuvlF_StopRec(task);
}
