#pragma once
// Stand-ins around the page-file service: windows that run their job's timers on the
// test's thread, a factory for them, a frame with views, a scripted file service and a
// document tree that logs what it is told.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "whiteboard/FileTrsMgr.h"

namespace wbxfer {

struct TimerSlot {
    int ms;
    std::chrono::steady_clock::time_point due;
};

// A window of one transfer; its timers fire when Run (test thread) passes their time.
class FakeWindow : public ITransferWindow {
public:
    FakeWindow(std::unique_ptr<CFileSendJob> job) : m_send(std::move(job)) { m_send->Attach(this); }
    FakeWindow(std::unique_ptr<CFileRecJob> job) : m_rec(std::move(job)) { m_rec->Attach(this); }

    void PostShow() override
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        m_posted.push_back({-1, 0});
    }
    void PostTimer(int id, int ms) override
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        m_posted.push_back({id, ms});
    }
    void SetTimer(int id, int ms) override
    {
        m_timers[id] = {ms, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)};
    }
    void KillTimer(int id) override { m_timers.erase(id); }
    void Show(bool show) override { visible = show; }
    void SetBar(int control, int percent) override { bars[control] = percent; }
    void SetLabel(int control, int a, int b) override { labels[control] = {a, b}; }
    void Destroy() override { destroyed = true; }

    // Takes what other threads posted, then fires the timers that are due (at most one
    // per call, in id order). False once the window is destroyed.
    bool Run()
    {
        std::vector<std::pair<int, int>> posted;
        {
            std::lock_guard<std::mutex> lock(m_postLock);
            posted.swap(m_posted);
        }
        for (auto [id, ms] : posted) {
            if (id < 0) {
                visible = true;
            } else {
                SetTimer(id, ms);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto& [id, slot] : m_timers) {
            if (slot.due > now)
                continue;
            slot.due = now + std::chrono::milliseconds(slot.ms);
            Fire(id);
            break;
        }
        return !destroyed;
    }
    void Fire(int id)
    {
        if (m_send)
            m_send->OnTimer(id);
        if (m_rec)
            m_rec->OnTimer(id);
    }
    bool HasTimer(int id) const { return m_timers.count(id) != 0; }
    std::vector<std::pair<int, int>> Posted()
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        return m_posted;
    }
    CFileSendJob* SendJob() { return m_send.get(); }
    CFileRecJob* RecJob() { return m_rec.get(); }

    bool visible = false;
    bool destroyed = false;
    std::map<int, int> bars;
    std::map<int, std::pair<int, int>> labels;

private:
    std::unique_ptr<CFileSendJob> m_send;
    std::unique_ptr<CFileRecJob> m_rec;
    std::map<int, TimerSlot> m_timers;
    std::mutex m_postLock;  // guards m_posted
    std::vector<std::pair<int, int>> m_posted;
};

class FakeFactory : public ITransferWindowFactory {
public:
    ITransferWindow* CreateSendWindow(std::unique_ptr<CFileSendJob> job, DWORD viewId) override
    {
        windows.push_back(std::make_unique<FakeWindow>(std::move(job)));
        views.push_back(viewId);
        return windows.back().get();
    }
    ITransferWindow* CreateRecWindow(std::unique_ptr<CFileRecJob> job, DWORD viewId) override
    {
        windows.push_back(std::make_unique<FakeWindow>(std::move(job)));
        views.push_back(viewId);
        return windows.back().get();
    }
    // Runs every live window until done() holds or the limit passes; destroyed windows
    // are deleted (with their jobs) as the real ones are.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done())
                return true;
            for (auto& w : windows) {
                if (w && !w->Run())
                    w.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    bool AllClosed() const
    {
        for (const auto& w : windows) {
            if (w && !w->destroyed)
                return false;
        }
        return true;
    }
    std::vector<std::unique_ptr<FakeWindow>> windows;
    std::vector<DWORD> views;
};

class FakeFrame : public IWBTransferFrame {
public:
    int OpenLocalFile(const char*, const BYTE*, int) override { return 7; }
    void UploadToFolder(const char* path, const BYTE*, int) override { uploads.push_back(path); }
    int CloseWhiteBoard() override { return 5; }
    int OpenServerFile(const ST_WB_SERVER_FILE* file) override { return file->pageCount; }
    void AnnounceUploadedView(DWORD viewId, const BYTE*, DWORD, BYTE, const char*) override
    {
        announced.push_back(viewId);
    }
    void SetViewUpload(DWORD viewId, CFileSendJob* job) override { uploadOf[viewId] = job; }
    // As a member paging through the view does: every page is asked for, the one on
    // screen last, so it comes first (in page mode nothing comes that was not asked for).
    void SetViewDownload(DWORD viewId, CFileRecJob* job) override
    {
        downloadOf[viewId] = job;
        if (!job || !currentPage.count(viewId))
            return;
        for (int page = PageCount(viewId) - 1; page >= 0; --page) {
            if (page != currentPage[viewId])
                job->RequestPage(page);
        }
        job->RequestPage(currentPage[viewId]);
    }
    void SetViewPagesMissing(DWORD viewId, MissingReason reason) override { missing[viewId] = reason; }
    DWORD ActiveViewId() override { return active; }
    int CurrentPage(DWORD viewId) override { return currentPage.count(viewId) ? currentPage[viewId] : -1; }
    int PageCount(DWORD viewId) override { return pageCount.count(viewId) ? pageCount[viewId] : 0; }
    void RepaintView(DWORD viewId) override { repaints.push_back(viewId); }

    DWORD active = 0;
    std::map<DWORD, int> currentPage, pageCount;
    std::map<DWORD, CFileSendJob*> uploadOf;
    std::map<DWORD, CFileRecJob*> downloadOf;
    std::map<DWORD, MissingReason> missing;
    std::vector<DWORD> announced, repaints;
    std::vector<std::string> uploads;
};

// The document tree: what OnAddItem told it, thread-safe (the command thread calls it).
class TreeLog : public IFileTrsNotify {
public:
    struct Added {
        bool nullKey;
        BYTE key[16];
        DWORD password;
        int kind, pages, width, height;
        std::string name, list;
    };
    void OnAddItem(const BYTE* key, DWORD password, int kind, const BYTE*, int, int pages, int width, int height,
                   const char* name, const char* list) override
    {
        Added a{key == nullptr, {}, password, kind, pages, width, height, name ? name : "", list ? list : ""};
        if (key)
            std::copy(key, key + 16, a.key);
        std::lock_guard<std::mutex> lock(m_lock);
        m_added.push_back(a);
    }
    void OnDeleteItem(const BYTE* key) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_deleted.push_back(key ? std::string(reinterpret_cast<const char*>(key), 16) : std::string());
    }
    void OnRenameItem(const BYTE*, const char*) override {}
    void OnMoveItem(const BYTE*, const BYTE*, const BYTE*) override {}
    void OnListItems(const void*, int) override {}
    std::vector<Added> AddedItems()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_added;
    }
    // The 16-byte keys the tree was told to remove (empty: a failed removal).
    std::vector<std::string> DeletedKeys()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_deleted;
    }
    bool WasDeleted(const BYTE* key)
    {
        const auto keys = DeletedKeys();
        return std::find(keys.begin(), keys.end(), std::string(reinterpret_cast<const char*>(key), 16)) != keys.end();
    }

private:
    std::mutex m_lock;  // guards m_added, m_deleted
    std::vector<Added> m_added;
    std::vector<std::string> m_deleted;
};

}  // namespace wbxfer
