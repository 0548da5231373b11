/*
 * Records each document request as one text line in calls and answers 1, so a test can check which
 * requests a component made and in what order. Take hands the lines over and clears them.
 * SetDocListSink only stores the sink and logs nothing. OpenServerFile also keeps copies of the
 * opened record, its name and its server list.
 */
#pragma once
// A page-file service that writes down every request as a line ("upload <folder> <path>
// <copies> <open>", "move <key> <from> <to>", ...; a key shows as its first byte).

#include <string>
#include <utility>
#include <vector>

#include "platform/TextCodec.h"
#include "whiteboard/IFileTrsMgr.h"

class FakeFileTrsMgr : public IFileTrsMgr {
public:
    // A null key prints as null; otherwise its first byte is printed in decimal, so a key starting
    // with 7 logs as 7 whatever follows.
    static std::string Hex(const BYTE* key) { return key ? std::to_string(key[0]) : "null"; }

    int SetDocListSink(IFileTrsNotify* s) override
    {
        sink = s;
        return 1;
    }
    int UploadFile(const BYTE* folder, const char* path, int copy, BOOL open) override
    {
        return Log("upload " + Hex(folder) + " " + path + " " + std::to_string(copy) + " " + std::to_string(open));
    }
    int CloseWB() override { return Log("close"); }
    int RenameDoc(const BYTE* key, const char* name) override { return Log("rename " + Hex(key) + " " + name); }
    int DeleteDoc(const BYTE* key) override { return Log("delete " + Hex(key)); }
    int MoveDoc(const BYTE* key, const BYTE* from, const BYTE* to) override
    {
        return Log("move " + Hex(key) + " " + Hex(from) + " " + Hex(to));
    }
    int NewFolder(const BYTE* parent, const char* name) override
    {
        // Only the folder name goes through GbkToUtf8 before logging; upload paths and rename
        // names are appended as given.
        return Log("newfolder " + Hex(parent) + " " + qv::GbkToUtf8(name));
    }
    int OpenServerFile(const ST_WB_SERVER_FILE* f) override
    {
        // Dereferences f without a check, so a caller must pass a record.
        opened = *f;
        openedName = f->name;
        openedList = f->serverList;
        return Log("open " + Hex(f->key));
    }
    int RefreshDocList() override { return Log("refresh"); }

    int Log(const std::string& line)
    {
        calls.push_back(line);
        return 1;
    }
    // Swaps in an empty vector, so each Take returns only the lines logged since the previous one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    IFileTrsNotify* sink = nullptr;
    std::vector<std::string> calls;
    ST_WB_SERVER_FILE opened{};
    std::string openedName, openedList;
};
