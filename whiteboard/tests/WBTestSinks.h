/*
 * Each sink stores what the command thread reports under its own mutex and hands the test a copy
 * to read. NotifyLog keeps (code, value) pairs, and WaitFor polls them through
 * qv::test::WaitUntil. FrameLog counts accepted logins. FileLog turns each file-service call into
 * a line of text, showing a key by one byte only.
 */
#pragma once
// Sinks for session tests: they record what the command thread reports and let the test
// wait for it.

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/testing/WaitUntil.h"
#include "whiteboard/IWBFileService.h"
#include "whiteboard/IWBFrameLink.h"
#include "whiteboard/IWBNotify.h"

struct NotifyLog : IWBNotify {
    std::mutex lock;
    std::vector<std::pair<int, int>> codes;
    void OnNotify(int code, int value) override
    {
        std::lock_guard<std::mutex> g(lock);
        codes.emplace_back(code, value);
    }
    // Returns a copy taken under the lock, so Has can scan it while the command thread keeps
    // adding pairs.
    std::vector<std::pair<int, int>> Codes()
    {
        std::lock_guard<std::mutex> g(lock);
        return codes;
    }
    // Matches code and value together: Has(WBN_LOGIN_OK, 0) does not match the same code with
    // another value.
    bool Has(int code, int value)
    {
        for (const auto& c : Codes()) {
            if (c.first == code && c.second == value)
                return true;
        }
        return false;
    }
    bool WaitFor(int code, int value)
    {
        return qv::test::WaitUntil([&] { return Has(code, value); });
    }
};

struct FrameLog : IWBFrameLink {
    std::mutex lock;
    int logins = 0;
    void OnLoginAccepted() override
    {
        std::lock_guard<std::mutex> g(lock);
        ++logins;
    }
    int Logins()
    {
        std::lock_guard<std::mutex> g(lock);
        return logins;
    }
};

struct FileLog : IWBFileService {
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<BYTE> list;
    // Shows only byte 15 of a key, so keys that differ only in other bytes print alike; a null key
    // prints "null".
    static std::string Key(const BYTE* key) { return key ? std::to_string(key[15]) : "null"; }
    void Add(std::string s)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(std::move(s));
    }
    void OnSendFileRefused(WORD upload) override { Add("refused " + std::to_string(upload)); }
    void OnSendFileAccepted(WORD upload, const BYTE* key, const char* list, DWORD password) override
    {
        Add("accepted " + std::to_string(upload) + " " + Key(key) + " " + list + " " + std::to_string(password));
    }
    void OnRenameItem(const BYTE* key, const char* name) override
    {
        Add("rename " + Key(key) + " " + (name ? name : "null"));
    }
    void OnDeleteItem(const BYTE* key) override { Add("delete " + Key(key)); }
    void OnMoveItem(const BYTE* a, const BYTE* b, const BYTE* c) override
    {
        Add("move " + Key(a) + " " + Key(b) + " " + Key(c));
    }
    void OnAddItem(const BYTE* key, const BYTE* parent, const char* name) override
    {
        Add("add " + Key(key) + " " + Key(parent) + " " + (name ? name : "null"));
    }
    void OnListItems(const BYTE* data, std::size_t n) override
    {
        {
            std::lock_guard<std::mutex> g(lock);
            // With null data both ends are null, which is an empty range, so the stored list is
            // cleared and the line gets " null".
            list.assign(data ? data : nullptr, data ? data + n : nullptr);
        }
        Add("list " + std::to_string(n) + (data ? "" : " null"));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
    bool WaitCalls(std::size_t n)
    {
        // Waits until at least n lines are logged, not exactly n.
        return qv::test::WaitUntil([&] { return Calls().size() >= n; });
    }
};
