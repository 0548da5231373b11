/*
 * Fills g_loginFlags from the ini's "login" section; a missing key reads as 0, so every switch
 * defaults to off.
 */
#include "client/app/LoginFlags.h"

#include "platform/IniFile.h"

ST_LOGIN_FLAGS g_loginFlags;

void LoadLoginFlags(const char* iniPath)
{
    g_loginFlags.nAutoLogin = qv::IniFile::GetInt("login", "AutoLogin", 0, iniPath);
    g_loginFlags.nVerAlderon = qv::IniFile::GetInt("login", "VerAlderon", 0, iniPath);
    g_loginFlags.nVerBrisko = qv::IniFile::GetInt("login", "VerBrisko", 0, iniPath);
}
