/*
 * Declares the ILoginSteps implementation that passes each login step on to a CConfClient.
 */
#pragma once
// The login steps of a conference client base.

#include "client/app/LoginSteps.h"

class CConfClient;

class CConfClientSteps : public ILoginSteps {
public:
    explicit CConfClientSteps(CConfClient& client) : m_client(client) {}
    virtual ~CConfClientSteps() = default;

    int ConnectServer(const std::string& serverText, std::string& errorText) override;
    int GetConfList(const std::string& userName, const std::string& password, std::vector<ST_CONF_LIST_ITEM>& rooms,
                    std::string& failureText) override;
    int LoginConf(DWORD confId, const std::string& userName, const std::string& password, WORD& leftTime,
                  BYTE loginFlag) override;
    int GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries) override;

private:
    // Held by reference: the CConfClient given to the constructor must outlive this object.
    CConfClient& m_client;
};
