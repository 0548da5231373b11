#pragma once
// The conference steps the login flow, the login dialog and the upgrade launch take:
// the client base's connect, room list, login and update query, behind one interface so
// the flow can run on any client base. The steps block on the network: the login flow
// calls them on its step runner's worker, never on the UI thread, and they touch no
// widget (a failure's text comes back to be shown by the caller).

#include <string>
#include <vector>

#include "confmgr/ConfProtocol.h"

class ILoginSteps {
public:
    // 0 connected, -4 the server expects another version, other negative: failed
    // (errorText holds the text to show).
    virtual int ConnectServer(const std::string& serverText, std::string& errorText) = 0;
    // 1 with the rooms; 0 with the failure's text to show in failureText (empty: none).
    virtual int GetConfList(const std::string& userName, const std::string& password,
                            std::vector<ST_CONF_LIST_ITEM>& rooms, std::string& failureText) = 0;
    // 0 entered; else the code (4096: leftTime seconds until the user may return).
    virtual int LoginConf(DWORD confId, const std::string& userName, const std::string& password, WORD& leftTime,
                          BYTE loginFlag) = 0;
    // The entries of the update query (owned by the manager); the count, below 1 for none.
    virtual int GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries) = 0;

protected:
    ~ILoginSteps() = default;
};
