/*
 * Keeps the client's side of a conference server session over one qtcpc connection. CreateSocket,
 * or CreateSocketList racing several servers, connects. ExchangeVersion and the request methods
 * send fixed-layout records whose header FillHead fills. Receive reads one message into
 * m_recvBuffer, and the login and list methods then check that message's length before copying it
 * out. After LoginConf, PollRecv sends keep-alives and hands each message to DispatchMessage. That
 * updates the room information, the member list and the layout copy, and calls m_notify.
 * CloseSocket drops the connection and aborts any connect workers, and CloseConf also stops
 * polling until the next CreateSocket.
 */
#include "confmgr/ConfManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/TraceLog.h"
#include "common/TransportTrace.h"
#include "confmgr/WireText.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

// memcpy copies out of a byte buffer at any alignment. The caller must make sure that data holds
// at least sizeof(T) bytes.
template <class T>
T ReadRecord(const BYTE* data)
{
    T record;
    std::memcpy(&record, data, sizeof(T));
    return record;
}

// wDataLen counts only what follows the header: a header-only request gets 0, and TransmitData
// passes header plus payload so that its payload is counted.
void FillHead(ST_CONF_HEAD& head, WORD cmdId, std::size_t length)
{
    head.nVersion = QUVELAN_CMD_VERSION;
    head.wCmdID = cmdId;
    head.wResult = 0;
    head.wDataLen = static_cast<WORD>(length - sizeof(ST_CONF_HEAD));
}

// Overwrites the last byte even when the text fills the field, so a full-length field loses its
// last character but always ends.
template <class T>
void Terminate(T& field)
{
    field[sizeof(field) - 1] = '\0';
}

// Text fields that the owner reads as C strings; a server may send them unterminated.
void TerminateTexts(ST_CONFERENCE_INFO& info)
{
    Terminate(info.szConfName);
    Terminate(info.szAVServerIP);
    Terminate(info.szWBServerIP);
    Terminate(info.szFTPServerIP);
    Terminate(info.szFTPUserName);
    Terminate(info.szScreenServerIP);
    Terminate(info.szMediaServerIP);
}

}  // namespace

// Both buffers get CONF_MESSAGE_MAX bytes. qtcpc_Startup here is matched by qtcpc_Cleanup in the
// destructor, after CloseConf has closed the socket.
CConfManager::CConfManager() : m_recvBuffer(CONF_MESSAGE_MAX), m_sendBuffer(CONF_MESSAGE_MAX)
{
    std::memset(&m_confInfo, 0, sizeof(m_confInfo));
    std::memset(m_layoutCopy, 0, sizeof(m_layoutCopy));
    qtcpc_Startup();
    qtcpc::SetTransportLog(&CTransportTrace::Instance());
}

CConfManager::~CConfManager()
{
    CloseConf();
    qtcpc_Cleanup();
}

void CConfManager::SetLimits(int exchangeMs, int loginMs, int listConnectMs)
{
    m_exchangeLimitMs = exchangeMs;
    m_loginLimitMs = loginMs;
    m_listConnectLimitMs = listConnectMs;
}

// Returns 1 only when every byte was sent. A short send closes the connection, so all later sends
// return 0 until it is reconnected.
int CConfManager::SendData(const void* data, int length)
{
    if (m_handle == 0 || !m_connected)
        return 0;
    if (qtcpc_Send(m_handle, data, length) != length) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "SendData false!\n");
        CloseSocket();
        return 0;
    }
    return 1;
}

void CConfManager::CloseSocket()
{
    // The Tick stamps around each step show in the trace how long disconnecting and aborting the
    // workers took.
    WriteTraceLevel(TRACE_LEVEL_INFO, "CloseSocket 1 %u\n", Tick());
    m_connected = false;
    if (m_handle != 0) {
        qtcpc_Disconnect(m_handle);
        qtcpc_CloseSocket(&m_handle);
        m_handle = 0;
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CloseSocket 2 %u\n", Tick());
    // Workers left from a CreateSocketList race are aborted here, so a new connection never runs
    // alongside an old race.
    if (!m_workers.empty()) {
        for (auto& worker : m_workers)
            worker->Abort();
        m_workers.clear();
        WriteTraceLevel(TRACE_LEVEL_INFO, "CloseSocket 2-1 %u\n", Tick());
    }
    WriteTraceLevel(TRACE_LEVEL_INFO, "CloseSocket 3 %u\n", Tick());
}

int CConfManager::CreateSocket(const char* host, WORD port)
{
    // Closing first keeps at most one connection, and clearing m_stop lets PollRecv work again
    // after CloseConf.
    CloseSocket();
    m_stop = false;
    m_handle = qtcpc_CreateSocket();
    if (m_handle == 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CConfManager::CreateSocket create socket false!\n");
        return 0;
    }
    // LoginConf reconnects by passing m_host itself; the copy is skipped for that call. A host too
    // long for m_host is not stored, though the connect still uses it.
    if (host != nullptr && std::strlen(host) < sizeof(m_host) && host != m_host)
        std::strcpy(m_host, host);
    m_port = port;
    // qtcpc_Connect returns nonzero on success. On failure the new handle is closed and m_handle
    // goes back to 0.
    if (qtcpc_Connect(m_handle, host ? host : "", port) != 0) {
        m_connected = true;
        return 1;
    }
    WriteTraceLevel(TRACE_LEVEL_ERROR, "CConfManager::CreateSocket connect server false!\n");
    qtcpc_CloseSocket(&m_handle);
    m_handle = 0;
    return 0;
}

int CConfManager::CreateSocketList(const ST_SERVER_ADDR* servers, int count)
{
    // Accepts between 1 and 63 servers; a null list or any other count fails before anything is
    // closed.
    if (servers == nullptr || count < 1 || count > 63) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CConfManager::CreateSocketList bad count %d\n", count);
        return 0;
    }
    // A single server needs no race and connects directly. The host buffer is zero-filled before
    // the field is copied into it.
    if (count == 1) {
        char host[17] = {};
        std::memcpy(host, servers[0].szHost, sizeof(servers[0].szHost));
        return CreateSocket(host, servers[0].wPort);
    }
    CloseSocket();
    m_stop = false;
    // The race is shared with every worker, so it stays alive for workers that finish after this
    // method has returned.
    auto race = std::make_shared<ConnectRace>();
    race->pending.store(count);
    for (int i = 0; i < count; ++i) {
        char host[17] = {};
        std::memcpy(host, servers[i].szHost, sizeof(servers[i].szHost));
        m_workers.push_back(std::make_unique<CConnectThread>(race, host, servers[i].wPort));
    }
    for (auto& worker : m_workers)
        worker->Start();

    race->finished.Wait(static_cast<std::uint32_t>(m_listConnectLimitMs));
    std::uint32_t expected = 0;
    // Moving winner from 0 to kClosed ends the race with no winner, and a worker that connects
    // later closes its own socket. When the exchange fails, it loads the winning handle into
    // expected, which becomes m_handle below.
    if (race->winner.compare_exchange_strong(expected, ConnectRace::kClosed)) {
        // Nobody won: all failed, or none answered in time (late winners close their own).
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CConfManager::CreateSocketList no server answered\n");
        for (auto& worker : m_workers)
            worker->Abort();
        m_workers.clear();
        m_connected = false;
        return 0;
    }
    // Waits without a limit because the winner has claimed the race but may not have stored its
    // host and port yet.
    race->finished.Wait();  // the winner sets it right after storing host and port
    m_handle = expected;
    std::memcpy(m_host, race->host, sizeof(m_host));
    m_host[sizeof(m_host) - 1] = '\0';
    m_port = race->port;
    m_connected = true;
    return 1;
}

int CConfManager::Receive(int limitMs)
{
    if (m_handle == 0)
        return -1;
    // Splits the limit into seconds and milliseconds: 2500 ms becomes 2 s and 500 ms. The result
    // is the byte count or the value qtcpc returns for a timeout or error.
    return qtcpc_RecvTimeoutEx(m_handle, m_recvBuffer.data(), static_cast<int>(m_recvBuffer.size()), limitMs / 1000,
                               limitMs % 1000);
}

// Returns the server's bCount on success, -2 if the request could not be sent, and -3 if the reply
// was shorter than ST_RESPONSE_VERSION. *received keeps the reply length for ConnectServer.
int CConfManager::ExchangeVersion(const char* clientVersion, char* serverVersion, int* received)
{
    ST_REQUEST_VERSION request{};
    FillHead(request.head, REQUEST_VERSION, sizeof(request));
    PutWireText(request.szVersion, sizeof(request.szVersion), clientVersion);
    if (!SendData(&request, sizeof(request))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "send request version false!\n");
        return -2;
    }
    *received = Receive(m_exchangeLimitMs);
    // A short or failed reply closes the connection, so the caller must connect again before the
    // next request.
    if (*received < static_cast<int>(sizeof(ST_RESPONSE_VERSION))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response false!\n");
        CloseSocket();
        return -3;
    }
    const auto answer = ReadRecord<ST_RESPONSE_VERSION>(m_recvBuffer.data());
    // The server's version text is copied and its last byte set to 0. serverVersion must hold
    // sizeof(answer.szVersion) bytes.
    if (serverVersion != nullptr) {
        std::memcpy(serverVersion, answer.szVersion, sizeof(answer.szVersion));
        serverVersion[sizeof(answer.szVersion) - 1] = '\0';
    }
    return answer.bCount;
}

int CConfManager::ConnectServerList(const ST_SERVER_ADDR* servers, int count, const char* clientVersion,
                                    char* serverVersion)
{
    if (!CreateSocketList(servers, count))
        return -1;
    int received = 0;
    return ExchangeVersion(clientVersion, serverVersion, &received);
}

int CConfManager::ConnectServer(const char* host, WORD port, const char* clientVersion, char* serverVersion,
                                ST_SERVER_ADDR** servers)
{
    if (servers != nullptr)
        *servers = nullptr;
    if (!CreateSocket(host, port))
        return -1;
    int received = 0;
    const int count = ExchangeVersion(clientVersion, serverVersion, &received);
    // A count of 0 or less, or a negative error from ExchangeVersion, is returned as it is, with
    // *servers left null.
    if (count <= 0)
        return count;
    // The array always holds count entries; those the answer does not carry stay zero.
    m_serverList.reset(new (std::nothrow) ST_SERVER_ADDR[count]());
    if (m_serverList) {
        // Traced: with bCount 5 and room for 3 entries after the fixed part, 3 are copied and
        // entries 3 and 4 stay zeroed.
        const int present =
            (received - static_cast<int>(sizeof(ST_RESPONSE_VERSION))) / static_cast<int>(sizeof(ST_SERVER_ADDR));
        const int copied = std::min(count, present);
        std::memcpy(m_serverList.get(), m_recvBuffer.data() + sizeof(ST_RESPONSE_VERSION),
                    static_cast<std::size_t>(copied) * sizeof(ST_SERVER_ADDR));
        for (int i = 0; i < copied; ++i)
            Terminate(m_serverList[i].szHost);
    }
    // The array belongs to m_serverList and is replaced by the next ConnectServer.
    if (servers != nullptr)
        *servers = m_serverList.get();
    return count;
}

int CConfManager::GetUpdateServerAddr(GUID clientGuid, const char* version, ST_UPDATE_SERVER_ADDR** entries)
{
    if (entries != nullptr)
        *entries = nullptr;
    ST_REQUEST_GET_UPDATE_SERVER_ADDR request{};
    FillHead(request.head, REQUEST_GET_UPDATE_SERVER_ADDR, sizeof(request));
    request.clientGuid = clientGuid;
    PutWireText(request.szVersion, sizeof(request.szVersion), version);
    if (!SendData(&request, sizeof(request))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "CConfManager::GetUpdateServerAddr SendData FALSE!\n");
        return -2;
    }
    const int received = Receive(m_exchangeLimitMs);
    if (received < static_cast<int>(sizeof(ST_RESPONSE_GET_UPDATE_SERVER_ADDR))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response false!\n");
        CloseSocket();
        return -3;
    }
    // The entry count is the first byte after the header, so it ranges from 0 to 255.
    const int count = m_recvBuffer[sizeof(ST_CONF_HEAD)];
    const int present = (received - static_cast<int>(sizeof(ST_RESPONSE_GET_UPDATE_SERVER_ADDR))) /
                        static_cast<int>(sizeof(ST_UPDATE_SERVER_ADDR));
    if (count > present)
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive update server count error! count=%d present=%d\n", count, present);
    // Only entries that both the count and the received bytes cover are kept. -1 means none were
    // usable, or the allocation failed.
    const int usable = std::min(count, present);
    if (usable == 0)
        return -1;
    m_updateList.reset(new (std::nothrow) ST_UPDATE_SERVER_ADDR[usable]);
    if (!m_updateList)
        return -1;
    std::memcpy(m_updateList.get(), m_recvBuffer.data() + sizeof(ST_RESPONSE_GET_UPDATE_SERVER_ADDR),
                static_cast<std::size_t>(usable) * sizeof(ST_UPDATE_SERVER_ADDR));
    for (int i = 0; i < usable; ++i)
        Terminate(m_updateList[i].szFileServerIP);
    // The caller gets a view of m_updateList, which stays valid until the next call.
    if (entries != nullptr)
        *entries = m_updateList.get();
    return usable;
}

// Returns 0 with the list and its announced total. A negative value means a send, receive, size or
// allocation failure, and the server's own nonzero result is returned as it is. Every failure
// after a send closes the connection.
int CConfManager::GetConfList(const char* userName, const char* digest, ST_CONF_LIST_ITEM** list, int* total)
{
    if (list != nullptr)
        *list = nullptr;
    if (total != nullptr)
        *total = 0;
    ST_REQUEST_CONF_LIST request{};
    FillHead(request.head, REQUEST_CONF_LIST, sizeof(request));
    PutWireText(request.szUserName, sizeof(request.szUserName), userName);
    PutWireSecret(request.szPassword, sizeof(request.szPassword), digest);
    if (!SendData(&request, sizeof(request))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "send request conference list false!\n");
        return -1;
    }

    int received = Receive(m_exchangeLimitMs);
    if (received < static_cast<int>(sizeof(ST_RESPONSE_CONF_LIST))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response conference list false!\n");
        CloseSocket();
        return -2;
    }
    auto packet = ReadRecord<ST_RESPONSE_CONF_LIST>(m_recvBuffer.data());
    if (packet.head.wResult != 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response conference list Result ERROR!\n");
        CloseSocket();
        return packet.head.wResult;
    }
    // Each packet must be exactly its fixed part plus wCount items; anything more or less counts
    // as a size error.
    auto packetSizeOk = [&] {
        return static_cast<std::size_t>(received) ==
               sizeof(ST_RESPONSE_CONF_LIST) + sizeof(ST_CONF_LIST_ITEM) * packet.wCount;
    };
    if (!packetSizeOk()) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response conference list size ERROR!\n");
        CloseSocket();
        return -3;
    }

    // The previous list is freed before the new one is read. With a total of 0 nothing is
    // allocated and *list stays null.
    FreeConfList();
    const int listTotal = packet.wTotal;
    if (listTotal > 0) {
        m_confList.reset(new (std::nothrow) ST_CONF_LIST_ITEM[listTotal]());
        if (!m_confList) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "conference list allocation false!\n");
            CloseSocket();
            return -4;
        }
    }
    int stored = 0;
    // A packet may claim more rooms than the total it announces: only the total is kept.
    auto append = [&] {
        const int take = std::min<int>(packet.wCount, listTotal - stored);
        if (take < packet.wCount)
            WriteTraceLevel(TRACE_LEVEL_ERROR, "conference list holds more rooms than its total!\n");
        if (take <= 0)
            return;
        std::memcpy(m_confList.get() + stored, m_recvBuffer.data() + sizeof(ST_RESPONSE_CONF_LIST),
                    static_cast<std::size_t>(take) * sizeof(ST_CONF_LIST_ITEM));
        for (int i = stored; i < stored + take; ++i)
            Terminate(m_confList[i].szConfName);
        stored += take;
    };
    append();
    // The first packet can end the list either with bLast or by already carrying every room of the
    // total.
    bool more = packet.bLast == 0 && packet.wCount < listTotal;
    while (more) {
        received = Receive(m_exchangeLimitMs);
        if (received < static_cast<int>(sizeof(ST_RESPONSE_CONF_LIST))) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response conference list false!\n");
            CloseSocket();
            FreeConfList();
            return -5;
        }
        packet = ReadRecord<ST_RESPONSE_CONF_LIST>(m_recvBuffer.data());
        if (!packetSizeOk()) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response conference list size ERROR!\n");
            CloseSocket();
            FreeConfList();
            return -6;
        }
        append();
        more = packet.bLast == 0;
    }
    // *list points into m_confList, which the next GetConfList or FreeConfList releases.
    if (list != nullptr)
        *list = m_confList.get();
    if (total != nullptr)
        *total = listTotal;
    return 0;
}

void CConfManager::FreeConfList()
{
    m_confList.reset();
}

int CConfManager::LoginConf(DWORD confId, const char* userName, const char* digest, BYTE loginFlag)
{
    // After a refused login or a kick the socket is closed, so the next login first reconnects to
    // the stored host and port.
    if (!m_connected && !CreateSocket(m_host, static_cast<WORD>(m_port)))
        return -1;
    ST_REQUEST_LOGIN_CONF request{};
    FillHead(request.head, REQUEST_LOGIN_CONF, sizeof(request));
    request.bLoginFlag = loginFlag;
    request.dwConfID = confId;
    PutWireText(request.szUserName, sizeof(request.szUserName), userName);
    PutWireSecret(request.szPassword, sizeof(request.szPassword), digest);
    if (!SendData(&request, sizeof(request))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "send request login false!\n");
        return -1;
    }
    // Login uses its own, separately set limit instead of the exchange limit.
    int received = Receive(m_loginLimitMs);
    if (received < static_cast<int>(sizeof(ST_CONF_HEAD))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "receive server response login size error! nRevc=%d\n", received);
        CloseSocket();
        return -2;
    }
    const auto answer = ReadRecord<ST_CONF_HEAD>(m_recvBuffer.data());
    // Success is only complete once the room information record arrives right after the result. A
    // missing one, a short one or one with the wrong command or version fails with -3 and closes
    // the connection.
    if (answer.wResult == LOGIN_RESULT_OK) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "user login conf success!\n");
        // Without its room information the client has not entered.
        received = Receive(m_exchangeLimitMs);
        if (received < static_cast<int>(sizeof(ST_RESPONSE_CONFERENCE_INFO))) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "recv CONFERENCE_INFO size Error!\n");
            CloseSocket();
            return -3;
        }
        const auto head = ReadRecord<ST_CONF_HEAD>(m_recvBuffer.data());
        if (head.wCmdID != RESPONSE_CONFERENCE_INFO || head.nVersion != QUVELAN_CMD_VERSION) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "recv CONFERENCE_INFO CmdID Error!\n");
            CloseSocket();
            return -3;
        }
        WriteTraceLevel(TRACE_LEVEL_INFO, "response conference info  success!\n");
        // The room information comes after the header. TerminateTexts then makes each text field
        // safe to read as a C string.
        std::memcpy(&m_confInfo, m_recvBuffer.data() + sizeof(ST_CONF_HEAD), sizeof(m_confInfo));
        TerminateTexts(m_confInfo);
        // A new stay in a room starts with the members the server announces now.
        m_users.RemoveAllUsers();
        ReadLoginMembers();
        return 0;
    }
    // When kicked, the server may follow with how long the user is kept out. That value is stored
    // only if a full record with the right command arrives; either way the connection closes and
    // LOGIN_RESULT_KICKED is returned.
    if (answer.wResult == LOGIN_RESULT_KICKED) {
        WriteTraceLevel(TRACE_LEVEL_INFO, "user kicked!\n");
        received = Receive(m_exchangeLimitMs);
        if (received > 0) {
            if (received < static_cast<int>(sizeof(ST_RESPONSE_KICK_LEFT_TIME))) {
                WriteTraceLevel(TRACE_LEVEL_ERROR, "recv KickLeftTime size Error!\n");
            } else {
                const auto left = ReadRecord<ST_RESPONSE_KICK_LEFT_TIME>(m_recvBuffer.data());
                if (left.head.wCmdID != RESPONSE_KICK_LEFT_TIME)
                    WriteTraceLevel(TRACE_LEVEL_ERROR, "recv KickLeftTime CmdID Error!\n");
                else
                    m_kickLeftTime = left.wLeftTime;
            }
        }
        CloseSocket();
        return LOGIN_RESULT_KICKED;
    }
    // Any other result closes the connection and is passed back unchanged.
    CloseSocket();
    return answer.wResult;
}

// Reads until a member packet marked last arrives, a receive returns nothing or fails, or a
// dispatched message closed the socket (a kick aimed at this user does). A member packet that is
// too short is skipped and reading goes on.
void CConfManager::ReadLoginMembers()
{
    for (;;) {
        const int received = Receive(m_exchangeLimitMs);
        if (received <= 0)
            return;
        const BYTE* data = m_recvBuffer.data();
        if (received >= static_cast<int>(sizeof(ST_CONF_HEAD))) {
            const auto head = ReadRecord<ST_CONF_HEAD>(data);
            if (head.nVersion == QUVELAN_CMD_VERSION && head.wCmdID == NOTIFY_NEW_USER) {
                if (received < static_cast<int>(sizeof(ST_NOTIFY_NEW_USER))) {
                    WriteTraceLevel(TRACE_LEVEL_ERROR, "recv NEW_USER size Error!\n");
                    continue;
                }
                bool last = false;
                AddMembers(data, received, &last);
                if (last)
                    return;
                continue;
            }
        }
        // Room events may come before the member list ends; they count like polled ones.
        DispatchMessage(data, received);
        // DispatchMessage may have closed the connection, so the loop stops rather than read from
        // a closed handle.
        if (m_handle == 0)
            return;
    }
}

// Adds only as many users as the packet really holds: a claimed wCount of 10 with room for 4
// records adds 4 and traces the mismatch. The caller has checked that length covers
// ST_NOTIFY_NEW_USER.
void CConfManager::AddMembers(const BYTE* data, int length, bool* last)
{
    const auto head = ReadRecord<ST_NOTIFY_NEW_USER>(data);
    const int present =
        (length - static_cast<int>(sizeof(ST_NOTIFY_NEW_USER))) / static_cast<int>(sizeof(ST_USER_INFO));
    if (head.wCount > present)
        WriteTraceLevel(TRACE_LEVEL_ERROR, "recv NEW_USER count Error! count=%d present=%d\n", head.wCount, present);
    const int count = std::min<int>(head.wCount, present);
    const BYTE* record = data + sizeof(ST_NOTIFY_NEW_USER);
    for (int i = 0; i < count; ++i, record += sizeof(ST_USER_INFO)) {
        const auto user = ReadRecord<ST_USER_INFO>(record);
        m_users.AddUser(&user);
    }
    *last = head.bLast != 0;
}

void CConfManager::CloseConf()
{
    // m_stop makes PollRecv return -1 until CreateSocket clears it. The member list is emptied as
    // well as the connection closed.
    m_stop = true;
    CloseSocket();
    m_users.RemoveAllUsers();
}

int CConfManager::PollRecv()
{
    if (m_stop || m_handle == 0)
        return -1;
    const std::uint32_t now = Tick();
    // Unsigned differences stay right when Tick wraps around. Traced: with the last answer at
    // 14000, the last request at 24500 and now 25000, no answer has come for 11000 ms, but only
    // 500 ms have passed since the last request, so nothing is sent.
    if (now - m_lastKeepAliveAnswer > 10000u && now - m_lastKeepAliveRequest > 1000u) {
        m_lastKeepAliveRequest = now;
        SendHeaderOnly(REQUEST_KEEP_ALIVE);
    }
    // Returns whatever Receive gave; only a positive count is dispatched.
    const int received = Receive(m_pollLimitMs);
    if (received > 0)
        DispatchMessage(m_recvBuffer.data(), received);
    return received;
}

int CConfManager::SendHeaderOnly(WORD cmdId)
{
    ST_CONF_HEAD head{};
    FillHead(head, cmdId, sizeof(head));
    return SendData(&head, sizeof(head));
}

// Copies the last layout state that OnTransmitDataMessage kept. It returns 0 when the buffer is
// null or smaller than that copy, and otherwise the number of bytes copied.
int CConfManager::GetLastTransmitData(void* buffer, int capacity)
{
    if (buffer == nullptr || capacity < 0 || static_cast<DWORD>(capacity) < m_layoutLength)
        return 0;
    std::memcpy(buffer, m_layoutCopy, m_layoutLength);
    return static_cast<int>(m_layoutLength);
}

int CConfManager::UpdateDeviceInfo(BYTE hasAudio, BYTE hasVideo, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                                   BYTE audioDevicesCount, BYTE audioDeviceIndex)
{
    // The local member list is updated before sending, so this user's entry shows the devices even
    // if the send fails.
    const BYTE devices[6] = {hasAudio,         hasVideo,          videoDevicesCount,
                             videoDeviceIndex, audioDevicesCount, audioDeviceIndex};
    m_users.SetDeviceInfo(m_confInfo.wUserID, devices);
    ST_REQUEST_UPDATE_DEVICE_INFO request{};
    FillHead(request.head, REQUEST_UPDATE_DEVICE_INFO, sizeof(request));
    request.wUserID = m_confInfo.wUserID;
    // The six bytes are written starting at bHasAudio, in the order of devices.
    std::memcpy(&request.bHasAudio, devices, sizeof(devices));
    return SendData(&request, sizeof(request));
}

namespace {
ST_REQUEST_USER_STATUS UserStatusRequest(WORD cmdId, WORD userId, BYTE status)
{
    ST_REQUEST_USER_STATUS request{};
    FillHead(request.head, cmdId, sizeof(request));
    request.wUserID = userId;
    request.bStatus = status;
    return request;
}
}  // namespace

int CConfManager::AwardLeading(WORD userId, BYTE status)
{
    const auto request = UserStatusRequest(REQUEST_AWARD_LEADING, userId, status);
    return SendData(&request, sizeof(request));
}

int CConfManager::ObtainChair(const char* password)
{
    ST_REQUEST_OBTAIN_CHAIR request{};
    FillHead(request.head, REQUEST_OBTAIN_CHAIR, sizeof(request));
    PutWireSecret(request.szPassword, sizeof(request.szPassword), password);
    return SendData(&request, sizeof(request));
}

int CConfManager::LockConf(bool lock)
{
    // Locking and kicking are sent only while this client holds the chair; otherwise 0 is returned
    // and nothing is sent.
    if (!IsOwnChair())
        return 0;
    return SendHeaderOnly(lock ? REQUEST_LOCK_CONF : REQUEST_UNLOCK_CONF);
}

int CConfManager::KickUser(WORD userId, WORD leftTime, const char* reason)
{
    if (!IsOwnChair())
        return 0;
    ST_REQUEST_KICK_USER request{};
    FillHead(request.head, REQUEST_KICK_USER, sizeof(request));
    request.wUserID = userId;
    request.wLeftTime = leftTime;
    PutWireText(request.szReason, sizeof(request.szReason), reason);
    return SendData(&request, sizeof(request));
}

int CConfManager::TransmitData(WORD target, WORD kind, const void* data, DWORD length)
{
    // A length over TRANSMIT_DATA_MAX, or a null pointer with a nonzero length, returns 0 without
    // sending.
    if (length > TRANSMIT_DATA_MAX) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "TransmitData data too big!\n");
        return 0;
    }
    if (data == nullptr && length > 0)
        return 0;
    const std::size_t total = sizeof(ST_REQUEST_TRANSMIT_DATA) + length;
    ST_REQUEST_TRANSMIT_DATA request{};
    FillHead(request.head, REQUEST_TRANSMIT_DATA, total);
    request.wToUserID = target;
    request.wFromUserID = m_confInfo.wUserID;
    request.wKind = kind;
    request.wLength = static_cast<WORD>(length);
    // Header and payload are put together in m_sendBuffer and sent as one message whose wDataLen
    // covers both.
    std::memcpy(m_sendBuffer.data(), &request, sizeof(request));
    if (length > 0)
        std::memcpy(m_sendBuffer.data() + sizeof(request), data, length);
    return SendData(m_sendBuffer.data(), static_cast<int>(total));
}

int CConfManager::RecvVideo(WORD userId)
{
    ST_REQUEST_RECV_VIDEO request{};
    FillHead(request.head, REQUEST_RECV_VIDEO, sizeof(request));
    request.wUserID = userId;
    return SendData(&request, sizeof(request));
}

int CConfManager::BroadcastVideo(WORD userId, BYTE status)
{
    const auto request = UserStatusRequest(REQUEST_BROADCAST_VIDEO, userId, status);
    return SendData(&request, sizeof(request));
}

int CConfManager::RequestSpeek(bool request)
{
    return SendHeaderOnly(request ? REQUEST_SPEEK : REQUEST_ABANDON_SPEEK);
}

int CConfManager::AwardSpeek(WORD userId, BYTE status)
{
    const auto request = UserStatusRequest(REQUEST_AWARD_SPEEK, userId, status);
    return SendData(&request, sizeof(request));
}

int CConfManager::SendReserved352(BYTE value)
{
    ST_REQUEST_RESERVED_352 request{};
    FillHead(request.head, REQUEST_RESERVED_352, sizeof(request));
    request.bValue = value;
    return SendData(&request, sizeof(request));
}

int CConfManager::GetConfPrivateData(WORD offset, WORD size)
{
    ST_REQUEST_GET_CONF_PRIVATEDATA request{};
    FillHead(request.head, REQUEST_GET_CONF_PRIVATEDATA, sizeof(request));
    request.wOffset = offset;
    request.wSize = size;
    return SendData(&request, sizeof(request));
}

int CConfManager::SetConfPrivateData(WORD offset, DWORD length, const void* data, BYTE flag)
{
    // Like TransmitData: too long, or a null pointer with bytes to send, returns 0; otherwise
    // header and payload go out as one message.
    if (length > CONF_PRIVATEDATA_SET_MAX || (data == nullptr && length > 0))
        return 0;
    const std::size_t total = sizeof(ST_REQUEST_SET_CONF_PRIVATEDATA) + length;
    ST_REQUEST_SET_CONF_PRIVATEDATA request{};
    FillHead(request.head, REQUEST_SET_CONF_PRIVATEDATA, total);
    request.bFlag = flag;
    request.wOffset = offset;
    request.wSize = static_cast<WORD>(length);
    std::memcpy(m_sendBuffer.data(), &request, sizeof(request));
    if (length > 0)
        std::memcpy(m_sendBuffer.data() + sizeof(request), data, length);
    return SendData(m_sendBuffer.data(), static_cast<int>(total));
}

int CConfManager::GetUserPrivateData(WORD userId, WORD offset, WORD size)
{
    ST_REQUEST_GET_USER_PRIVATEDATA request{};
    FillHead(request.head, REQUEST_GET_USER_PRIVATEDATA, sizeof(request));
    request.wUserID = userId;
    request.wOffset = offset;
    request.wSize = size;
    return SendData(&request, sizeof(request));
}

int CConfManager::SetUserPrivateData(WORD userId, WORD offset, DWORD length, const void* data, BYTE flag)
{
    if (length > USER_PRIVATEDATA_SET_MAX || (data == nullptr && length > 0))
        return 0;
    const std::size_t total = sizeof(ST_REQUEST_SET_USER_PRIVATEDATA) + length;
    ST_REQUEST_SET_USER_PRIVATEDATA request{};
    FillHead(request.head, REQUEST_SET_USER_PRIVATEDATA, total);
    request.wUserID = userId;
    request.bFlag = flag;
    request.wOffset = offset;
    request.wSize = static_cast<WORD>(length);
    std::memcpy(m_sendBuffer.data(), &request, sizeof(request));
    if (length > 0)
        std::memcpy(m_sendBuffer.data() + sizeof(request), data, length);
    return SendData(m_sendBuffer.data(), static_cast<int>(total));
}

void CConfManager::DispatchMessage(const BYTE* data, int length)
{
    // A message shorter than the header, or with another command version, is traced and dropped.
    if (length < static_cast<int>(sizeof(ST_CONF_HEAD))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "recv too little packet!\n");
        return;
    }
    const auto head = ReadRecord<ST_CONF_HEAD>(data);
    if (head.nVersion != QUVELAN_CMD_VERSION) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "recv unknow command Version! pHead->wCmdID = %d\r\n", head.wCmdID);
        return;
    }
    // Returns true after tracing the line when the message is shorter than the record its command
    // needs, so that case only breaks.
    auto tooShort = [&](std::size_t minimum, const char* line) {
        if (static_cast<std::size_t>(length) >= minimum)
            return false;
        WriteTraceLevel(TRACE_LEVEL_ERROR, "%s\n", line);
        return true;
    };
    switch (head.wCmdID) {
    case RESPONSE_OBTAIN_CHAIR:
        // The refusal code is stored before the notify, so QV_GetChairRefusal already gives it
        // inside OnObtainChair.
        m_chairRefusal = head.wResult;
        if (m_notify)
            m_notify->OnObtainChair();
        break;
    case RESPONSE_KICK_USER: OnKickUserMessage(data, length); break;
    // Only the answer time is kept; PollRecv uses it to decide when to send the next keep-alive.
    case RESPONSE_KEEP_ALIVE: m_lastKeepAliveAnswer = Tick(); break;
    case RESPONSE_RECV_VIDEO: {
        if (tooShort(sizeof(ST_RESPONSE_RECV_VIDEO), "recv RecvVideo size Error!"))
            break;
        const auto msg = ReadRecord<ST_RESPONSE_RECV_VIDEO>(data);
        if (m_notify)
            m_notify->OnRecvVideo(msg.wUserID, msg.head.wResult, msg.dwValue);
        break;
    }
    case RESPONSE_GET_CONF_PRIVATEDATA: OnConfPrivateDataMessage(data, length); break;
    case RESPONSE_GET_USER_PRIVATEDATA: OnUserPrivateDataMessage(data, length); break;
    case NOTIFY_NEW_USER: {
        if (tooShort(sizeof(ST_NOTIFY_NEW_USER), "recv NEW_USER size Error!"))
            break;
        bool last = false;
        AddMembers(data, length, &last);
        break;
    }
    case NOTIFY_UPDATE_DEVICE_INFO: {
        if (tooShort(sizeof(ST_NOTIFY_UPDATE_DEVICE_INFO), "recv UpdateDeviceInfo size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_UPDATE_DEVICE_INFO>(data);
        m_users.SetDeviceInfo(msg.wUserID, &msg.bHasAudio);
        break;
    }
    case NOTIFY_LEADING_STATUS: {
        if (tooShort(sizeof(ST_NOTIFY_LEADING_STATUS), "recv LeadingStatus size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_LEADING_STATUS>(data);
        // The stored room information also follows changes to this client's own leading status and
        // user type (below).
        if (msg.wUserID == m_confInfo.wUserID)
            m_confInfo.bLeadingStatus = msg.bStatus;
        m_users.SetLeadingStatus(msg.wUserID, msg.bStatus, msg.bExtra);
        break;
    }
    case NOTIFY_USER_TYPE: {
        if (tooShort(sizeof(ST_NOTIFY_USER_TYPE), "recv UserType size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_USER_TYPE>(data);
        if (msg.wUserID == m_confInfo.wUserID)
            m_confInfo.bUserType = msg.bUserType;
        m_users.SetUserType(msg.wUserID, msg.bUserType);
        break;
    }
    case NOTIFY_LOCK_CONF: {
        if (tooShort(sizeof(ST_NOTIFY_LOCK_CONF), "recv LockConf size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_LOCK_CONF>(data);
        m_confInfo.bLockState = msg.bLockState;
        if (m_notify)
            m_notify->OnLockConf(msg.bLockState);
        break;
    }
    case NOTIFY_TRANSMIT_DATA: OnTransmitDataMessage(data, length); break;
    case NOTIFY_USER_LEAVE: {
        if (tooShort(sizeof(ST_NOTIFY_USER_LEAVE), "recv UserLeave size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_USER_LEAVE>(data);
        m_users.RemoveUser(msg.wUserID, msg.bReason);
        break;
    }
    case NOTIFY_BROADCAST_VIDEO: {
        if (tooShort(sizeof(ST_NOTIFY_BROADCAST_VIDEO), "recv BroadcastVideo size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_BROADCAST_VIDEO>(data);
        // The member's video state changes only when the result is 0, but the notify is sent for
        // every result.
        if (msg.head.wResult == 0)
            m_users.SetVideoState(msg.wUserID, msg.bVideoState);
        if (m_notify)
            m_notify->OnBroadcastVideo(msg.wUserID, msg.head.wResult, msg.bVideoState, msg.dwValue);
        break;
    }
    case NOTIFY_SPEEK_STATUS: {
        if (tooShort(sizeof(ST_NOTIFY_SPEEK_STATUS), "recv SpeekStatus size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_SPEEK_STATUS>(data);
        m_users.SetSpeekStatus(msg.wUserID, msg.bStatus);
        if (m_notify)
            m_notify->OnSpeekStatus(msg.wUserID, msg.bStatus, msg.bExtra, msg.dwValue);
        break;
    }
    case NOTIFY_CONF_MODE: {
        if (tooShort(sizeof(ST_NOTIFY_CONF_MODE), "recv ConfMode size Error!"))
            break;
        const auto msg = ReadRecord<ST_NOTIFY_CONF_MODE>(data);
        // A mode change with a nonzero result is ignored entirely, with no update and no notify.
        if (msg.head.wResult != 0)
            break;
        m_confInfo.bConfMode = msg.bConfMode;
        if (m_notify)
            m_notify->OnConfMode(msg.bConfMode);
        break;
    }
    default: WriteTraceLevel(TRACE_LEVEL_ERROR, "recv unknow CmdID = %d\r\n", head.wCmdID); break;
    }
}

void CConfManager::OnKickUserMessage(const BYTE* data, int length)
{
    if (length < static_cast<int>(sizeof(ST_RESPONSE_KICK_USER))) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "recv KickUser size Error!\n");
        return;
    }
    const auto msg = ReadRecord<ST_RESPONSE_KICK_USER>(data);
    // Only a kick aimed at this client acts. The connection is closed before the notify, so
    // ReadLoginMembers and PollRecv stop reading.
    if (msg.wUserID != m_confInfo.wUserID)
        return;
    CloseSocket();
    m_kickCause = msg.head.wResult;
    const std::string reason = GetWireText(msg.szReason, sizeof(msg.szReason));
    if (m_notify)
        m_notify->OnKickUser(msg.wLeftTime, reason.c_str());
}

void CConfManager::OnConfPrivateDataMessage(const BYTE* data, int length)
{
    constexpr int kFixed = sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA);
    if (length < kFixed) {
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "recv ProcessConfPrivateData size Error! nLen = %d "
                        "sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) = %d\n",
                        length, kFixed);
        return;
    }
    const auto msg = ReadRecord<ST_RESPONSE_GET_CONF_PRIVATEDATA>(data);
    // The message must be exactly the fixed part plus wGetSize bytes, and its result must be 0.
    if (msg.head.wResult != 0 || length != kFixed + msg.wGetSize) {
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "recv ProcessConfPrivateData size Error! nLen = %d "
                        "sizeof(ST_RESPONSE_GET_CONF_PRIVATEDATA) = %d pNotify->wGetSize = %d\n",
                        length, kFixed, msg.wGetSize);
        return;
    }
    const BYTE* bytes = data + kFixed;
    // The room's copy is written only when offset plus size fits CONF_PRIVATE_DATA_SIZE: offset 10
    // with size 20 fills bytes 10 to 29. The notify gets the bytes in either case.
    if (static_cast<std::size_t>(msg.wOffset) + msg.wGetSize <= CONF_PRIVATE_DATA_SIZE)
        std::memcpy(m_confInfo.bPrivateData + msg.wOffset, bytes, msg.wGetSize);
    if (m_notify)
        m_notify->OnConfPrivateData(msg.wOffset, msg.wGetSize, bytes);
}

void CConfManager::OnUserPrivateDataMessage(const BYTE* data, int length)
{
    constexpr int kFixed = sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA);
    if (length < kFixed) {
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "recv ProcessUserPrivateData size Error! nLen = %d "
                        "sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA) = %d\n",
                        length, kFixed);
        return;
    }
    const auto msg = ReadRecord<ST_RESPONSE_GET_USER_PRIVATEDATA>(data);
    if (msg.head.wResult != 0 || length != kFixed + msg.wGetSize) {
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "recv ProcessUserPrivateData size Error! nLen = %d "
                        "sizeof(ST_RESPONSE_GET_USER_PRIVATEDATA) = %d wUserID = %d wGetSize = %d\n",
                        length, kFixed, msg.wUserID, msg.wGetSize);
        return;
    }
    const BYTE* bytes = data + kFixed;
    m_users.SetPrivateData(msg.wUserID, msg.wOffset, msg.wGetSize, bytes);
    if (m_notify)
        m_notify->OnUserPrivateData(msg.wUserID, msg.wOffset, msg.wGetSize, bytes);
}

void CConfManager::OnTransmitDataMessage(const BYTE* data, int length)
{
    constexpr int kFixed = sizeof(ST_NOTIFY_TRANSMIT_DATA);
    if (length < kFixed) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "recv TransmitData size Error!\n");
        return;
    }
    const auto msg = ReadRecord<ST_NOTIFY_TRANSMIT_DATA>(data);
    // wLength may be less than what arrived but never more; the notify gets exactly wLength bytes.
    if (msg.wLength > length - kFixed) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "recv TransmitData length Error! nLen = %d wLength = %d\n", length,
                        msg.wLength);
        return;
    }
    const BYTE* bytes = data + kFixed;
    // Layout state messages are also kept for GetLastTransmitData. One longer than kLayoutCopySize
    // is traced and leaves the earlier copy in place.
    if (msg.wKind == TD_LAYOUT_STATE) {
        if (msg.wLength <= kLayoutCopySize) {
            std::memcpy(m_layoutCopy, bytes, msg.wLength);
            m_layoutLength = msg.wLength;
        } else {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "recv layout state too long! wLength = %d\n", msg.wLength);
        }
    }
    if (m_notify)
        m_notify->OnTransmitData(msg.wToUserID, msg.wFromUserID, msg.wKind, bytes, msg.wLength);
}
