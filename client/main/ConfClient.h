#pragma once
// The conference half of the main frame: the client's settings, the conference manager
// it owns, the connect / room-list / login steps of the login flow, the command
// interface the panels use, and small queries and private-data helpers. The sinks it
// derives from are implemented by the main frame.
//
// ConnectServer, GetConfList and LoginConf block on the network; called on the UI
// thread they run their network part on a worker thread and keep the UI thread's events
// flowing meanwhile.

#include <string>

#include "client/room/IConfCommand.h"
#include "client/panels/IFileListNotify.h"
#include "client/panels/IWBNotify.h"
#include "client/panels/VideoCycle.h"
#include "confmgr/IConfManager.h"
#include "media/control/IConfMediaNotify.h"

class CConfClient : public IConfNotify,
                    public IConfUserNotify,
                    public IWBNotify,
                    public IFileListNotify,
                    public IConfMediaNotify,
                    public IConfCommand {
public:
    // Reads the settings (g_strProgramIni) and creates the conference manager.
    CConfClient();
    ~CConfClient() override;
    CConfClient(const CConfClient&) = delete;
    CConfClient& operator=(const CConfClient&) = delete;

    IConfManager* ConfInit();
    void ConfRelease();
    void LogOutConf();

    // serverText: one host or several joined by ";". errorText: at least 256 bytes, UTF-8.
    // 0 connected and versions match; -4 versions differ (the connection stays open for
    // GetUpdateServerAddr); another negative manager code on failure (errorText set).
    int ConnectServer(const char* serverText, char* errorText);
    // *entries belongs to the manager.
    int GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries);
    // 1 with a new[] array of *count rooms in *rooms (the caller delete[]s it); 0 after
    // showing the failure's text, or with it in *failureText when that is given (a caller
    // off the UI thread shows it there).
    int GetConfList(const char* userName, const char* password, ST_CONF_LIST_ITEM** rooms, int* count,
                    std::string* failureText = nullptr);
    // 0 entered; 4096 removed earlier (*leftTime = seconds until return); else the code.
    int LoginConf(DWORD confId, const char* userName, const char* password, WORD* leftTime, BYTE loginFlag);

    const char* ServerVersion() const { return m_szServerVersion; }
    const char* ClientVersion() const { return m_szClientVersion; }
    IConfManager* ConfManager() const { return m_pConfManager; }
    IConfUserManager* UserManager() const { return m_pUserManager; }
    ST_CONFERENCE_INFO* ConfInfo() const { return m_pConfInfo; }
    IConfCommand* ConfCommand() { return this; }

    // IConfCommand.
    int RequestSpeek() override;
    int AwardSpeek(WORD userId, BYTE status) override;
    int ObtainLeading() override;
    int Abandonleading() override;
    int AwardLeading(WORD userId, BYTE status) override;
    int BroadcastVideo(WORD userId, BYTE status) override;
    int RecvVideo(WORD mediaId, bool start) override;
    int UpdateDevice(BYTE hasVideo, BYTE hasAudio, BYTE videoDevicesCount, BYTE videoDeviceIndex,
                     BYTE audioDevicesCount, BYTE audioDeviceIndex) override;
    int ObtainChair(const char* password) override;
    int AbandonChair() override;
    int KickUser(WORD userId, WORD leftTime, const char* reason) override;
    int LockConf() override;
    int UnlockConf() override;
    int SendUserData(WORD target, WORD kind, const void* data, WORD length) override;
    int GetUserArray(ST_USER_INFO** users) override;
    void GetMyUserInfo(ST_USER_INFO* info) override;

    // Queries and helpers.
    WORD GetMyUserID() const;
    BYTE GetMyUserType() const;
    BYTE GetMySpeekStatus();
    BYTE GetMyLeadingStatus();
    BYTE GetConfLockState() const;
    ST_USER_INFO* FindUser(WORD userId);
    BYTE* FindUserPrivateData(WORD userId);
    BYTE* GetMyPrivateData() const { return m_pMyPrivateData; }
    BOOL IsInPrivateGroup() const;
    DWORD NewGroupID();
    int SetPrivateGroupInfo(WORD userId, const ST_PRIVATE_GROUP_INFO& info);
    int ClearMyPrivateData();
    int SetMarqueeText(const char* text, bool show);
    int GetMarqueeText(char* destination, int capacity) const;
    BOOL IsRecordFlagSet() const;
    BOOL IsChatFlagSet() const;
    int SetRecordFlag(BYTE flag);
    int SetChatFlag(BYTE flag);

    CVideoCycle& VideoCycle() { return m_videoCycle; }

    // IConfMediaNotify: empty here; the main frame posts them.
    void OnLoginMediaServer(BOOL) override {}
    void OnLoginStreamServer(BOOL) override {}
    void OnStartSendVideo(WORD, BOOL) override {}
    void OnChangeVideoSize(WORD, WORD) override {}
    void OnStopSendVideo(WORD, BOOL) override {}
    void OnStartSendAudio(BOOL) override {}
    void OnStopSendAudio(BOOL) override {}

protected:
    // The member table or room information was taken (login) or dropped (release).
    virtual void OnConferenceChanged() {}
    // Puts another manager in place of the library's (destroyed by destroy at release).
    void AttachManager(IConfManager* manager, void (*destroy)(IConfManager*));

    IConfManager* m_pConfManager = nullptr;
    void (*m_pfnDestroyManager)(IConfManager*) = QV_DestroyConfManager;
    IConfUserManager* m_pUserManager = nullptr;
    ST_CONFERENCE_INFO* m_pConfInfo = nullptr;
    BYTE* m_pConfPrivateData = nullptr;
    ST_USER_INFO* m_pMyUserInfo = nullptr;
    BYTE* m_pMyPrivateData = nullptr;
    WORD m_wGroupCounter = 1;  // low part of the next private group id this client makes
    GUID m_clientGuid{};
    CVideoCycle m_videoCycle;
    char m_szServerVersion[20] = {};
    char m_szClientVersion[20] = {};
    int m_nPort = 8869;
    std::string m_strText;
};
