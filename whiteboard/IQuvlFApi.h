/*
 * Declares the paged file send and receive calls as the abstract IQuvlFApi, and CQuvlFClient
 * overrides every one of them. Sending and receiving each have a start call, a state query, a
 * per-page request and a stop. All but the start calls take an int task.
 */
#pragma once
// The file transfer client's calls that the page transfers use, as an interface so tests
// can put a scripted file service in its place. CQuvlFClient calls libQuvlF.so. Any thread.

#include "platform/WinTypes.h"

class IQuvlFApi {
public:
    // The virtual destructor lets an owner delete a CQuvlFClient or a test double through an
    // IQuvlFApi pointer.
    virtual ~IQuvlFApi() = default;
    virtual int SendFileByPage(DWORD confId, const BYTE* key, DWORD password, const char* const* paths,
                               const char* address, int port, int count, BOOL compress, BOOL pageMode) = 0;
    virtual int RecFileByPage(DWORD confId, const BYTE* key, DWORD password, const char* const* paths,
                              const char* address, int port, int count, BOOL compress, BOOL pageMode) = 0;
    // The state is returned through three out-pointers, while the int result is left to the
    // implementation.
    virtual int GetSendState(int task, int* index, int* percent, int* done) = 0;
    virtual int GetRecState(int task, int* index, int* percent, int* done) = 0;
    virtual int RequestSendPage(int task, int page) = 0;
    virtual int RequestRecPage(int task, int page) = 0;
    virtual int StopSend(int task) = 0;
    virtual int StopRec(int task) = 0;
};

// Overrides all eight calls, so it can be used wherever an IQuvlFApi is expected.
class CQuvlFClient : public IQuvlFApi {
public:
    int SendFileByPage(DWORD confId, const BYTE* key, DWORD password, const char* const* paths, const char* address,
                       int port, int count, BOOL compress, BOOL pageMode) override;
    int RecFileByPage(DWORD confId, const BYTE* key, DWORD password, const char* const* paths, const char* address,
                      int port, int count, BOOL compress, BOOL pageMode) override;
    int GetSendState(int task, int* index, int* percent, int* done) override;
    int GetRecState(int task, int* index, int* percent, int* done) override;
    int RequestSendPage(int task, int page) override;
    int RequestRecPage(int task, int page) override;
    int StopSend(int task) override;
    int StopRec(int task) override;
};
