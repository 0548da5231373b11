/*
 * Adapts CConfClient's pointer-and-buffer calls to ILoginSteps' std::string and std::vector
 * arguments. Each method forwards to m_client and returns its result code unchanged.
 */
#include "client/app/ConfClientSteps.h"

#include "client/main/ConfClient.h"

int CConfClientSteps::ConnectServer(const std::string& serverText, std::string& errorText)
{
    // CConfClient writes its error text into this zeroed buffer, so a buffer it leaves untouched
    // gives an empty errorText.
    char text[512] = {};
    const int result = m_client.ConnectServer(serverText.c_str(), text);
    errorText = text;
    return result;
}

int CConfClientSteps::GetConfList(const std::string& userName, const std::string& password,
                                  std::vector<ST_CONF_LIST_ITEM>& rooms, std::string& failureText)
{
    ST_CONF_LIST_ITEM* array = nullptr;
    int count = 0;
    const int result = m_client.GetConfList(userName.c_str(), password.c_str(), &array, &count, &failureText);
    rooms.clear();
    // The rooms are copied only on success with a non-empty array, so a failure leaves rooms
    // empty.
    if (result == 1 && array != nullptr && count > 0)
        rooms.assign(array, array + count);
    // The array is deleted here in every case after copying, so rooms holds the only copy.
    delete[] array;
    return result;
}

int CConfClientSteps::LoginConf(DWORD confId, const std::string& userName, const std::string& password, WORD& leftTime,
                                BYTE loginFlag)
{
    return m_client.LoginConf(confId, userName.c_str(), password.c_str(), &leftTime, loginFlag);
}

int CConfClientSteps::GetUpdateServerAddr(ST_UPDATE_SERVER_ADDR** entries)
{
    return m_client.GetUpdateServerAddr(entries);
}
