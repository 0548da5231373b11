/*
 * Wraps the conference manager for the client's UI. The constructor loads the settings (version,
 * client GUID, port) and creates the manager through ConfInit. ConnectServer, GetUpdateServerAddr,
 * GetConfList and LoginConf run their blocking calls through RunOffUiThread, so the UI keeps
 * handling events while they wait. LoginConf caches pointers into the manager's data (user
 * manager, conference info, both private-data blocks, the own record), and the getters read these.
 * LogOutConf clears the own-record pointers; ConfRelease clears all of them before the manager is
 * destroyed. Most other methods forward to the manager and return 0 when there is none.
 */
#include "client/main/ConfClient.h"

#include <QCoreApplication>
#include <algorithm>
#include <QEventLoop>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <netdb.h>
#include <openssl/crypto.h>
#include <thread>
#include <vector>

#include "client/main/ServerText.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "common/Md5.h"
#include "common/TraceLog.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

// Runs blocking network work. On the UI thread it runs on a worker while the UI thread
// keeps handling its events; elsewhere it runs in place.
int RunOffUiThread(const std::function<int()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return work();
    // The local loop keeps the UI thread's events flowing. The worker's quit is queued, so it runs
    // on the UI thread inside loop.exec(); if the work ends before exec starts, the posted call
    // waits in the queue and still ends the loop.
    QEventLoop loop;
    int result = 0;
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes after the loop returns. result and every reference capture are read only once
    // the worker has finished, and this frame outlives it.
    worker.join();
    return result;
}

bool IsDottedAddress(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

// The first IPv4 address of the host as dotted text; the name itself when it does not
// resolve.
std::string ResolveHostAddress(const std::string& host)
{
    if (IsDottedAddress(host))
        return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // An empty or unresolvable name comes back unchanged, so the caller dials the name text
    // itself.
    if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return host;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof(text));
    ::freeaddrinfo(found);
    // Only the first IPv4 result is used. The list is freed before returning, and the text is
    // copied into the returned string.
    return text;
}

bool StringToGuid(const std::string& text, GUID& guid)
{
    unsigned d1, d2, d3, b[8];
    // Needs exactly 36 characters and all 11 fields parsed. A braced form such as "{…}" has 38
    // characters and is rejected by the length check alone.
    if (text.size() != 36 || std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d1, &d2, &d3, &b[0],
                                         &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11)
        return false;
    guid.Data1 = d1;
    guid.Data2 = static_cast<WORD>(d2);
    guid.Data3 = static_cast<WORD>(d3);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<BYTE>(b[i]);
    return true;
}

void CopyText(char* destination, std::size_t size, const std::string& text)
{
    // snprintf cuts the text to size - 1 bytes and always terminates it when size is above zero.
    std::snprintf(destination, size, "%s", text.c_str());
}

}  // namespace

CConfClient::CConfClient()
{
    if (g_strAppDir.empty())
        InitSkinPaths();
    // The ini name is built from the data folder, the executable's base name and ".ini".
    if (g_strProgramIni.empty())
        g_strProgramIni = g_strDataDir + qv::GetExeBaseName() + ".ini";
    g_clientSettings.Load(g_strProgramIni, g_strDataDir, g_strAppDir + qv::SafeBaseName(g_strProgramIni));
    CopyText(m_szClientVersion, sizeof(m_szClientVersion), g_clientSettings.version);
    // A GUID text that does not parse leaves a value-initialised GUID rather than a partly filled
    // one.
    if (!StringToGuid(g_clientSettings.clientGuid, m_clientGuid))
        m_clientGuid = GUID{};
    m_nPort = g_clientSettings.port;
    ConfInit();
}

CConfClient::~CConfClient()
{
    ConfRelease();
}

IConfManager* CConfClient::ConfInit()
{
    m_pConfManager = QV_CreateConfManager();
    // The UI thread polls the manager: it takes only what has already arrived and never
    // waits on the network.
    QV_SetConfPollLimit(m_pConfManager, 0);
    WriteTrace("ConfInit %s\n", m_pConfManager ? "success" : "failed");
    return m_pConfManager;
}

void CConfClient::ConfRelease()
{
    if (m_pConfManager == nullptr)
        return;
    WriteTrace("ConfRelease 1\n");
    // The cached pointers are cleared before OnConferenceChanged runs, so its handlers see no
    // conference; only then is the manager destroyed.
    m_pUserManager = nullptr;
    m_pConfInfo = nullptr;
    m_pConfPrivateData = nullptr;
    m_pMyUserInfo = nullptr;
    m_pMyPrivateData = nullptr;
    m_videoCycle.SetUserManager(nullptr);
    OnConferenceChanged();
    m_pfnDestroyManager(m_pConfManager);
    m_pConfManager = nullptr;
    WriteTrace("ConfRelease 2\n");
}

void CConfClient::AttachManager(IConfManager* manager, void (*destroy)(IConfManager*))
{
    // The current manager is released first, and the new one is later destroyed through the given
    // function.
    ConfRelease();
    m_pConfManager = manager;
    m_pfnDestroyManager = destroy;
}

void CConfClient::LogOutConf()
{
    WriteTrace("LogOutConf begin\n");
    if (m_pConfManager)
        m_pConfManager->CloseConf();
    // Closing empties the member table: the own record is gone with it.
    m_pMyUserInfo = nullptr;
    m_pMyPrivateData = nullptr;
    WriteTrace("LogOutConf end\n");
}

int CConfClient::ConnectServer(const char* serverText, char* errorText)
{
    // The error text is emptied first, so a successful call leaves it empty.
    if (errorText)
        errorText[0] = '\0';
    if (m_pConfManager == nullptr)
        return -1;
    // Read as the login dialog reads it; parts that name no server are not dialled.
    const std::vector<CServerText::Server> parts =
        CServerText::Servers(serverText ? serverText : "", static_cast<WORD>(m_nPort));
    // A server text naming no server fails with -1 before any network work.
    if (parts.empty())
        return -1;
    char serverVersion[20] = {};
    // The worker reads these locals instead of the object's members.
    IConfManager* manager = m_pConfManager;
    const std::string clientVersion = m_szClientVersion;
    const int result = RunOffUiThread([&]() -> int {
        // A single server is dialled directly with its own port; several are resolved into a list
        // for ConnectServerList.
        if (parts.size() == 1) {
            const std::string address = ResolveHostAddress(parts[0].host);
            ST_SERVER_ADDR* servers = nullptr;
            return manager->ConnectServer(address.c_str(), parts[0].port, clientVersion.c_str(), serverVersion,
                                          &servers);
        }
        std::vector<ST_SERVER_ADDR> list;
        for (const CServerText::Server& part : parts) {
            const std::string address = ResolveHostAddress(part.host);
            if (address.size() >= sizeof(ST_SERVER_ADDR::szHost)) {
                // A name that neither resolves nor fits the host field would be tried cut.
                WriteTrace("ConnectServer: server part of %zu characters skipped\n", address.size());
                continue;
            }
            ST_SERVER_ADDR entry{};
            CopyText(entry.szHost, sizeof(entry.szHost), address);
            entry.wPort = part.port;
            list.push_back(entry);
        }
        // When every part was skipped, no call is made and -1 is returned.
        if (list.empty())
            return -1;
        return manager->ConnectServerList(list.data(), static_cast<int>(list.size()), clientVersion.c_str(),
                                          serverVersion);
    });
    if (result >= 0) {
        // The server's version text is cut to at most 12 characters before it is compared with the
        // whole client version; a match returns 0.
        serverVersion[12] = '\0';
        if (std::strcmp(m_szClientVersion, serverVersion) == 0)
            return 0;
        // On a version mismatch the server's version is kept in m_szServerVersion, the text is
        // filled and -4 is returned.
        m_strText = LoadLangString("IDS_MES55");
        CopyText(m_szServerVersion, sizeof(m_szServerVersion), serverVersion);
        WriteTrace("%s\n", m_strText.c_str());
        // errorText must hold at least 256 bytes.
        if (errorText)
            CopyText(errorText, 256, m_strText);
        return -4;
    }
    // Results of -1 and -2 have their own texts; any other negative result gets IDS_MES58. The
    // manager's code is returned unchanged.
    m_strText = LoadLangString(result == -1 ? "IDS_MES56" : result == -2 ? "IDS_MES57" : "IDS_MES58");
    if (errorText)
        CopyText(errorText, 256, m_strText);
    WriteTrace("%s\n", m_strText.c_str());
    return result;
}

int CConfClient::GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries)
{
    if (m_pConfManager == nullptr)
        return -1;
    IConfManager* manager = m_pConfManager;
    const GUID guid = m_clientGuid;
    const std::string version = m_szClientVersion;
    return RunOffUiThread([&] { return manager->GetUpdateServerAddr(guid, version.c_str(), entries); });
}

int CConfClient::GetConfList(const char* userName, const char* password, ST_CONF_LIST_ITEM** rooms, int* count,
                             std::string* failureText)
{
    // The outputs are reset first, so every failure leaves a null list and a zero count.
    if (rooms)
        *rooms = nullptr;
    if (count)
        *count = 0;
    if (m_pConfManager == nullptr || userName == nullptr || password == nullptr)
        return 0;
    // Only the MD5 hex digest of the password is sent.
    const std::string digest = Md5Hex(password);
    IConfManager* manager = m_pConfManager;
    std::vector<ST_CONF_LIST_ITEM> copy;
    const int result = RunOffUiThread([&] {
        ST_CONF_LIST_ITEM* list = nullptr;
        int total = 0;
        // The list is copied inside the worker, and FreeConfList runs whatever the result, so no
        // manager-owned memory leaves the worker.
        const int r = manager->GetConfList(userName, digest.c_str(), &list, &total);
        if (r == 0 && list != nullptr && total > 0)
            copy.assign(list, list + total);
        manager->FreeConfList();
        return r;
    });
    if (result == 0) {
        WriteTrace("获取会议室列表成功!ConfCount = %d\n", static_cast<int>(copy.size()));
        WriteTrace("ConfID  szConfName   wMaxUser  wCurCount\t wConfStatus\n");
        for (const ST_CONF_LIST_ITEM& room : copy) {
            const std::string name = qv::ReadGbkField(room.szConfName, sizeof(room.szConfName));
            WriteTrace("%d    %s\t\t%d\t\t%d\t\t%d \n", room.ConfID, name.c_str(), room.wMaxUser, room.wCurCount,
                       room.wConfStatus);
        }
        // The caller owns this new[] array and must delete[] it. No array is made for an empty
        // list.
        if (rooms && !copy.empty()) {
            *rooms = new ST_CONF_LIST_ITEM[copy.size()];
            std::memcpy(*rooms, copy.data(), copy.size() * sizeof(ST_CONF_LIST_ITEM));
        }
        if (count)
            *count = static_cast<int>(copy.size());
        // Success returns 1 and failure 0, unlike the manager, whose 0 means success.
        return 1;
    }
    // Codes not listed below fall back to IDS_MES14.
    const char* key = "IDS_MES14";
    switch (result) {
    case -1: key = "IDS_MES8"; break;
    case -2: key = "IDS_MES9"; break;
    case -4: key = "IDS_MES10"; break;
    case 0x8003: key = "IDS_MES11"; break;
    case 0x8005: key = "IDS_MES12"; break;
    case 0x8007: key = "IDS_MES13"; break;
    default: break;
    }
    m_strText = LoadLangString(key);
    WriteTrace("%s\n", m_strText.c_str());
    // Given failureText, the caller shows the text; otherwise a message box shows it here.
    if (failureText)
        *failureText = m_strText;
    else
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), m_strText, 0, nullptr);
    return 0;
}

int CConfClient::LoginConf(DWORD confId, const char* userName, const char* password, WORD* leftTime, BYTE loginFlag)
{
    if (m_pConfManager == nullptr || userName == nullptr || password == nullptr)
        return -1;
    const std::string digest = Md5Hex(password);
    IConfManager* manager = m_pConfManager;
    const int result = RunOffUiThread([&] { return manager->LoginConf(confId, userName, digest.c_str(), loginFlag); });
    // A kick reports the wait time through leftTime and caches nothing.
    if (result == LOGIN_RESULT_KICKED) {
        const WORD left = m_pConfManager->GetKickLeftTime();
        if (leftTime)
            *leftTime = left;
        WriteTrace("user kicked! Lefttime = %d\n", left);
        return result;
    }
    if (result != 0) {
        WriteTrace("user Login false nRet = %x\n", result);
        return result;
    }

    // Only after a successful login are the user manager, conference info and private-data
    // pointers cached.
    m_pUserManager = m_pConfManager->GetUserManager();
    m_videoCycle.SetUserManager(m_pUserManager);
    // The setting is in seconds: 30 becomes 30000.
    m_videoCycle.SetInterval(static_cast<DWORD>(g_clientSettings.cycleInterval) * 1000u);
    ST_USER_INFO* users = nullptr;
    const int count = GetUserArray(&users);
    m_pConfInfo = m_pConfManager->GetConfInfo();
    m_pConfPrivateData = m_pConfInfo ? m_pConfInfo->bPrivateData : nullptr;
    // When this client is the room's only member, the record and chat flags are both set to 1.
    if (count == 1) {
        SetRecordFlag(1);
        SetChatFlag(1);
    }
    for (int i = 0; i < count; ++i)
        m_videoCycle.AddUser(users[i].wUserID);
    // GetUserArray allocates with new[], so the copy is freed here once its ids are in the video
    // cycle.
    delete[] users;

    // The own private data is zeroed at each login, and the own record is then looked up by the id
    // from the conference info.
    ClearMyPrivateData();
    m_pMyUserInfo = m_pConfInfo ? m_pUserManager->FindUser(m_pConfInfo->wUserID) : nullptr;
    m_pMyPrivateData = m_pMyUserInfo ? m_pMyUserInfo->bPrivateData : nullptr;
    OnConferenceChanged();

    if (m_pConfInfo) {
        const ST_CONFERENCE_INFO& info = *m_pConfInfo;
        const std::string name = qv::ReadGbkField(info.szConfName, sizeof(info.szConfName));
        WriteTrace("dwConfeID=%d, szConfName = %s, bConfMode=%d, wUserID=%d bUserType=%d\n", info.dwConfeID,
                   name.c_str(), info.bConfMode, info.wUserID, info.bUserType);
        auto field = [](const char* text, std::size_t size) { return qv::ReadGbkField(text, size); };
        WriteTrace("AVServer %s:%d\n", field(info.szAVServerIP, 16).c_str(), info.wAVServerPort);
        WriteTrace("WBServer %s:%d\n", field(info.szWBServerIP, 16).c_str(), info.wWBServerPort);
        WriteTrace("FTPServer %s:%d user %s\n", field(info.szFTPServerIP, 16).c_str(), info.wFTPServerPort,
                   field(info.szFTPUserName, 64).c_str());
        WriteTrace("ScreenServer %s:%d\n", field(info.szScreenServerIP, 16).c_str(), info.szScreenServerPort);
        WriteTrace("MediaServer %s:%d\n", field(info.szMediaServerIP, 16).c_str(), info.wMediaServerPort);
        WORD broadcaster;
        // The first WORD of the conference private data is compared with the own id; when they are
        // equal, six zero bytes are written at CPD_SCREEN_BROADCAST.
        std::memcpy(&broadcaster, m_pConfPrivateData, sizeof(broadcaster));
        if (broadcaster == info.wUserID) {
            const BYTE zeros[6] = {};
            m_pConfManager->SetConfPrivateData(CPD_SCREEN_BROADCAST, sizeof(zeros), zeros, 0);
        }
    }
    return 0;
}

int CConfClient::RequestSpeek()
{
    if (m_pConfManager == nullptr)
        return 0;
    ST_USER_INFO own{};
    GetMyUserInfo(&own);
    // Toggles the request: with no speak status it asks to speak, otherwise it gives the request
    // up.
    if (own.bSpeekStatus == kSpeakNone) {
        WriteTrace("RequestSpeek \n");
        return m_pConfManager->RequestSpeek(true);
    }
    WriteTrace("AbandonSpeek \n");
    return m_pConfManager->RequestSpeek(false);
}

int CConfClient::AwardSpeek(WORD userId, BYTE status)
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("AwardSpeek  UserID= %d Status=%d\n", userId, status);
    return m_pConfManager->AwardSpeek(userId, status);
}

int CConfClient::ObtainLeading()
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("ObtainLeading \n");
    return m_pConfManager->ObtainLeading();
}

int CConfClient::Abandonleading()
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("Abandonleading \n");
    return m_pConfManager->AbandonLeading();
}

int CConfClient::AwardLeading(WORD userId, BYTE status)
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("AwardLeading  UserID= %d Status=%d\n", userId, status);
    return m_pConfManager->AwardLeading(userId, status);
}

int CConfClient::BroadcastVideo(WORD userId, BYTE status)
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("BroadcastVideo UserID= %d, Status=%d\n", userId, status);
    return m_pConfManager->BroadcastVideo(userId, status);
}

int CConfClient::RecvVideo(WORD mediaId, bool start)
{
    // Media id 0 is ignored.
    if (mediaId == 0)
        return 0;
    // A stop is handled locally through OnRecvVideo with zeros, and the server is not asked.
    if (!start) {
        OnRecvVideo(mediaId, 0, 0);
        return 0;
    }
    const WORD own = GetMyUserID();
    // Ids in the own camera range are handled locally. With own id 40 and four cameras per member,
    // ids 40 to 43 never reach the server.
    if (mediaId >= own && mediaId < own + kCamerasPerMember) {
        OnRecvVideo(mediaId, 0, 123);
        return 0;
    }
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("RecvVideo = %d \n", mediaId);
    return m_pConfManager->RecvVideo(mediaId);
}

int CConfClient::UpdateDevice(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                              BYTE audioDevicesCount, BYTE audioDeviceIndex)
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace(
        "UpdateDevice bHasAudio= %d bHasVideo= %d bVideoDevicesCount= %d bVideoDeviceIndex= %d "
        "bAudioDevicesCount= %d bAudioDeviceIndex= %d\n",
        hasAudio, hasVideo, videoDevicesCount, videoDeviceIndex, audioDevicesCount, audioDeviceIndex);
    // The manager takes audio before video, the reverse of this method's parameter order.
    return m_pConfManager->UpdateDeviceInfo(hasAudio, hasVideo, videoDevicesCount, videoDeviceIndex, audioDevicesCount,
                                            audioDeviceIndex);
}

int CConfClient::ObtainChair(const char* password)
{
    if (m_pConfManager == nullptr || password == nullptr)
        return 0;
    WriteTrace("ObtainChair\n");
    char field[33] = {};
    // The 33-byte field keeps its last byte zero, so a password longer than 32 characters is cut
    // at 32.
    std::strncpy(field, password, 32);
    const int result = m_pConfManager->ObtainChair(field);
    // The copy of the password is wiped before returning.
    OPENSSL_cleanse(field, sizeof field);
    return result;
}

int CConfClient::AbandonChair()
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("AbandonChair \n");
    return m_pConfManager->AbandonChair();
}

int CConfClient::KickUser(WORD userId, WORD leftTime, const char* reason)
{
    if (m_pConfManager == nullptr)
        return 0;
    // A null reason is traced and sent as an empty text.
    WriteTrace("KickUser  UserID= %d LeftTime=%d,reason:%s\n", userId, leftTime, reason ? reason : "");
    return m_pConfManager->KickUser(userId, leftTime, reason ? reason : "");
}

int CConfClient::LockConf()
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("LockConf\n");
    return m_pConfManager->LockConf(true);
}

int CConfClient::UnlockConf()
{
    if (m_pConfManager == nullptr)
        return 0;
    WriteTrace("UnlockConf\n");
    return m_pConfManager->LockConf(false);
}

int CConfClient::SendUserData(WORD target, WORD kind, const void* data, WORD length)
{
    if (m_pConfManager == nullptr)
        return 0;
    return m_pConfManager->TransmitData(target, kind, data, length);
}

int CConfClient::GetUserArray(ST_USER_INFO** users)
{
    if (users)
        *users = nullptr;
    if (m_pUserManager == nullptr || users == nullptr)
        return 0;
    // The lock covers both the count and the copy, so the array matches one state of the table.
    m_pUserManager->Lock();
    const int count = m_pUserManager->GetUserCount();
    int copied = 0;
    if (count > 0) {
        *users = new ST_USER_INFO[count];
        copied = m_pUserManager->GetAllUsers(*users, count);
        if (copied < 0)
            copied = 0;
    }
    m_pUserManager->Unlock();
    return copied;
}

void CConfClient::GetMyUserInfo(ST_USER_INFO* info)
{
    if (m_pUserManager == nullptr || m_pConfInfo == nullptr || info == nullptr)
        return;
    m_pUserManager->Lock();
    // The record is copied under the lock. When the own id is not found, info is left untouched.
    if (const ST_USER_INFO* own = m_pUserManager->FindUser(m_pConfInfo->wUserID))
        *info = *own;
    m_pUserManager->Unlock();
}

WORD CConfClient::GetMyUserID() const
{
    return m_pConfInfo ? m_pConfInfo->wUserID : 0;
}

BYTE CConfClient::GetMyUserType() const
{
    // With no conference, the type reads as 1.
    return m_pConfInfo ? m_pConfInfo->bUserType : 1;
}

BYTE CConfClient::GetMySpeekStatus()
{
    const ST_USER_INFO* own = FindUser(GetMyUserID());
    return own ? own->bSpeekStatus : 0;
}

BYTE CConfClient::GetMyLeadingStatus()
{
    const ST_USER_INFO* own = FindUser(GetMyUserID());
    return own ? own->bLeadingStatus : 0;
}

BYTE CConfClient::GetConfLockState() const
{
    return m_pConfInfo ? m_pConfInfo->bLockState : 0;
}

ST_USER_INFO* CConfClient::FindUser(WORD userId)
{
    return m_pUserManager ? m_pUserManager->FindUser(userId) : nullptr;
}

BYTE* CConfClient::FindUserPrivateData(WORD userId)
{
    ST_USER_INFO* user = FindUser(userId);
    return user ? user->bPrivateData : nullptr;
}

BOOL CConfClient::IsInPrivateGroup() const
{
    if (m_pMyPrivateData == nullptr)
        return FALSE;
    DWORD group;
    // The first DWORD of the own private data holds the group; any nonzero value counts as being
    // in a group.
    std::memcpy(&group, m_pMyPrivateData, sizeof(group));
    return group != 0;
}

DWORD CConfClient::NewGroupID()
{
    // The own id goes in the high 16 bits and 0x8000 plus a running counter in the low 16 bits: id
    // 7 with counter 3 gives 0x00078003.
    const WORD low = static_cast<WORD>(0x8000 + m_wGroupCounter++);
    return (static_cast<DWORD>(GetMyUserID()) << 16) | low;
}

int CConfClient::SetPrivateGroupInfo(WORD userId, const ST_PRIVATE_GROUP_INFO& info)
{
    if (m_pConfManager == nullptr)
        return 0;
    // The group info is written at offset 0 of the target member's private data.
    return m_pConfManager->SetUserPrivateData(userId, 0, sizeof(info), &info, 1);
}

int CConfClient::ClearMyPrivateData()
{
    if (m_pConfManager == nullptr)
        return 0;
    const BYTE zeros[USER_PRIVATE_DATA_SIZE] = {};
    return m_pConfManager->SetUserPrivateData(GetMyUserID(), 0, sizeof(zeros), zeros, 1);
}

int CConfClient::SetMarqueeText(const char* text, bool show)
{
    if (m_pConfManager == nullptr)
        return 0;
    if (!show) {
        // Hiding writes the single 0 byte that OnMarqueeRecord reads as the notice being cleared.
        const BYTE off = 0;
        return m_pConfManager->SetConfPrivateData(CPD_MARQUEE_TEXT, 1, &off, 1);
    }
    if (text == nullptr)
        return 0;
    const std::string gbk = qv::Utf8ToGbk(text);
    // At most 241 bytes, never ending inside a double-byte character.
    std::size_t length = 0;
    while (length < gbk.size()) {
        // A byte of 0x81 or more starts a two-byte character. After 240 single bytes a lead byte
        // would reach 242 and is left out, as is a lead byte with no trail byte after it.
        const std::size_t step = static_cast<BYTE>(gbk[length]) >= 0x81 ? 2 : 1;
        if (length + step > 241 || length + step > gbk.size())
            break;
        length += step;
    }
    // The record is a length byte followed by the text.
    std::vector<BYTE> record(1 + length);
    record[0] = static_cast<BYTE>(length);
    std::memcpy(record.data() + 1, gbk.data(), length);
    return m_pConfManager->SetConfPrivateData(CPD_MARQUEE_TEXT, static_cast<DWORD>(record.size()), record.data(), 1);
}

int CConfClient::GetMarqueeText(char* destination, int capacity) const
{
    if (m_pConfPrivateData == nullptr || destination == nullptr || capacity <= 0)
        return 0;
    // The length byte is read from CPD_MARQUEE_TEXT and at most capacity bytes are copied with no
    // terminator added; the return value is the number of bytes copied.
    const int stored = m_pConfPrivateData[CPD_MARQUEE_TEXT];
    const int count = std::min(capacity, stored);
    std::memcpy(destination, m_pConfPrivateData + CPD_MARQUEE_TEXT + 1, static_cast<std::size_t>(count));
    return count;
}

BOOL CConfClient::IsRecordFlagSet() const
{
    // The flag counts as set only when the byte is exactly 1.
    return m_pConfPrivateData != nullptr && m_pConfPrivateData[CPD_RECORD_FLAG] == 1;
}

BOOL CConfClient::IsChatFlagSet() const
{
    return m_pConfPrivateData != nullptr && m_pConfPrivateData[CPD_CHAT_FLAG] == 1;
}

int CConfClient::SetRecordFlag(BYTE flag)
{
    return m_pConfManager ? m_pConfManager->SetConfPrivateData(CPD_RECORD_FLAG, 1, &flag, 1) : 0;
}

int CConfClient::SetChatFlag(BYTE flag)
{
    return m_pConfManager ? m_pConfManager->SetConfPrivateData(CPD_CHAT_FLAG, 1, &flag, 1) : 0;
}
