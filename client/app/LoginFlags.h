#pragma once
// Login switches of section "login" of the brand ini (g_strConfigIni), read at start-up.

struct ST_LOGIN_FLAGS {
    int nAutoLogin = 0;   // "AutoLogin": enter without showing the login dialog
    int nVerAlderon = 0;  // "VerAlderon": the edition that offers automatic login
    int nVerBrisko = 0;   // "VerBrisko": the edition without the login dialog's title
};

extern ST_LOGIN_FLAGS g_loginFlags;

// Reads the three switches from iniPath.
void LoadLoginFlags(const char* iniPath);
