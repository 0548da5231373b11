#pragma once
// The reference whiteboard server: the server side of the whiteboard protocol on loopback.
// Members log in per meeting; a record block from one member is relayed to the other
// members of its meeting and kept, so a member who logs in (again) is sent the meeting's
// blocks so far after its login answer. Each meeting has a shared-folder tree of its own
// (rename, delete, move, new folder, the list in chunks): a member sees and changes only
// his meeting's documents. Upload requests are answered with a new file key, a password
// and the file-server list, or a refusal. A new folder or upload goes under the top or an
// existing folder, and an item moves nowhere inside itself, so the tree has no cycle; the
// list names every folder before what it holds, wherever things were moved. A notice of a
// failed upload takes back only the sender's own upload still under way; a deletion takes
// a folder with everything in it. A meeting's folder, one member (over all his connections
// and meetings) and the whole server hold a bounded number of items: a new folder or
// document beyond is refused (result 1) and logged.
//
// Each connection has a session thread that reads and handles requests under the server's
// lock, and a bounded queue that sends to it; a peer that lets its queue fill is dropped.
// Nothing is answered or kept before a login, and connections waiting for their login are
// bounded in number and time. What a meeting's history and the test record keep is
// bounded, and an ended session is let go as it ends, so a server left running (the demo)
// cannot be made to grow without end. Runs in-process for tests and as the program
// qvwbserver.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/WinTypes.h"
#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/LoginWaits.h"
#include "testing/servers/common/SessionAcceptor.h"

class CWBServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Key = std::array<BYTE, 16>;
    struct Config {
        std::string fileServerList = "127.0.0.1:8100:1;";
        DWORD filePassword = 0x1234;
        bool refuseUploads = false;
        std::size_t listChunk = 40000;          // bytes of folder list per answer
        std::size_t historyLimit = 16u << 20;   // record bytes kept per meeting
        std::size_t historyTotal = 256u << 20;  // record bytes kept over all meetings

        // Folders and documents a meeting's folder holds, that one member's requests keep
        // (whatever his connection or meeting), and that the server holds.
        std::size_t folderItemsPerMeeting = 10000;
        std::size_t folderItemsPerMember = 1000;
        std::size_t folderItemsTotal = 100000;

        // Connections waiting for their login at once, and how long each may wait.
        int maxWaitingLogins = CLoginWaits::kDefaultMaxWaiting;
        std::uint32_t loginWaitMs = CLoginWaits::kDefaultWaitMs;
    };
    struct FolderItem {
        BYTE key[16] = {};
        BYTE kind = 1;  // 1 folder, 2 document
        BYTE parent[16] = {};
        WORD pages = 0, width = 0, height = 0;
        DWORD password = 0;
        std::string name;  // GBK
        std::string serverList;
        DWORD owner = 0;         // the member whose request made it; 0: none
        bool uploading = false;  // an upload whose files its owner has not reported yet
    };

    CWBServer();
    // clock null: the default clock (login waits).
    explicit CWBServer(Config config, qv::IClock* clock = nullptr);
    ~CWBServer();
    CWBServer(const CWBServer&) = delete;
    CWBServer& operator=(const CWBServer&) = delete;

    bool Start(WORD port = 0);
    void Stop();
    WORD Port() const { return m_port; }
    // Stops accepting (new connections are refused) / accepts again on the same port.
    void PauseListening();
    bool ResumeListening();

    // Test hooks.
    void SetLoginResult(DWORD userId, WORD result);
    void DropUser(DWORD userId);
    bool SendRawToUser(DWORD userId, const Bytes& message);
    void AddFolderItem(DWORD meetingId, const FolderItem& item);
    std::vector<FolderItem> Folder(DWORD meetingId);
    int ConnectionCount();
    // Bytes of received messages the live sessions keep for tests.
    std::size_t KeptReceivedBytes();
    // Session threads not yet joined (ended ones go at the next accept or while waiting).
    int SessionThreads() const { return m_acceptor.Threads(); }
    // Record blocks kept for the meeting.
    std::size_t HistoryBlocks(DWORD meetingId);
    std::size_t MembersOf(DWORD meetingId);
    // Every message received from connections of this user, in order.
    std::vector<Bytes> ReceivedFrom(DWORD userId);
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 15000);

private:
    struct Session;
    using SessionPtr = std::shared_ptr<Session>;

    std::function<void()> Accepted(int fd);
    void SessionLoop(SessionPtr session);
    // Queues a message; a peer whose queue is full is dropped.
    bool Send(const SessionPtr& session, Bytes message);
    void Keep(DWORD meetingId, Bytes block);
    void Handle(const SessionPtr& session, const Bytes& message);
    void Reply(const SessionPtr& session, WORD cmd, WORD result, const Bytes& payload);
    void SendList(const SessionPtr& session);
    // The shared folder of the session's meeting.
    std::vector<FolderItem>& FolderOf(const SessionPtr& session);
    static FolderItem* FindItem(std::vector<FolderItem>& folder, const BYTE* key);
    // Whether `key` is the top (all zero) or a folder of the list.
    static bool IsFolderOrTop(std::vector<FolderItem>& folder, const BYTE* key);
    // Whether `ancestor` is `key` or above it; a walk that meets a cycle stops.
    static bool IsWithin(std::vector<FolderItem>& folder, const BYTE* key, const BYTE* ancestor);
    // Whether the session may add one more item to its meeting's folder.
    bool MayAddFolderItem(const SessionPtr& session);
    void AddToFolder(const SessionPtr& session, FolderItem item);
    // Under the lock: the item joins the meeting's folder and the counts of its owner and
    // of the server.
    void PutInFolder(DWORD meetingId, FolderItem item);
    // The keys of the item and everything below it.
    static std::vector<Bytes> Subtree(std::vector<FolderItem>& folder, const BYTE* key);
    // The folder's items with each one after the folder that holds it.
    static std::vector<const FolderItem*> ParentsFirst(const std::vector<FolderItem>& folder);
    // Removes the items with these keys, giving their owners' share back; how many went.
    std::size_t RemoveItems(std::vector<FolderItem>& folder, const std::vector<Bytes>& keys);
    // Moves what an ended session received to the archive; called under the lock.
    void ArchiveReceived(Session& session);
    void NewKey(BYTE* key);

    Config m_config;
    qv::IClock& m_clock;
    std::unique_ptr<qtcpc::Listener> m_listener;
    CSessionAcceptor m_acceptor;
    bool m_listening = false;
    std::atomic<bool> m_stopping{false};
    WORD m_port = 0;

    std::mutex m_mutex;  // guards everything below
    std::condition_variable m_changed;
    std::vector<SessionPtr> m_sessions;
    std::map<DWORD, WORD> m_loginResults;
    std::map<DWORD, std::vector<Bytes>> m_history;  // meeting -> relayed record blocks
    std::map<DWORD, std::size_t> m_historyBytes;    // counted with each block's upkeep
    std::size_t m_historyTotal = 0;
    std::map<DWORD, std::vector<Bytes>> m_archive;  // messages of ended sessions, by user
    std::size_t m_archiveBytes = 0;
    std::map<DWORD, std::vector<FolderItem>> m_folders;  // meeting -> its shared folder
    std::map<DWORD, std::size_t> m_itemsOf;              // member -> folder items he made
    std::size_t m_folderItems = 0;                       // over all meetings
    CLoginWaits m_logins;
    DWORD m_keyCounter = 0;
};
