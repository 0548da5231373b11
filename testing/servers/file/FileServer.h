#pragma once
// Reference file server for tests and the local demo: the server side of the file
// transfer protocol over the transport on loopback. It stores uploads by (conference,
// file id, index), tells a resuming uploader what it holds, serves downloads from the
// asked position with their totals, and answers with result codes (0 go on, 1 refused
// or wrong version, 2 wrong file password, 3 no such file). Switches let tests break a
// transfer after n data bytes, refuse a file, answer with a wrong version, send data
// past a file's total, and hold requests until released.
//
// The protocol names no member, so a file belongs to the host address that began storing
// it: only that host may resume or replace it. Files the server is given (PutFile, the
// demo's signed installer) are read-only. Each connection has a session thread; an ended
// one leaves no descriptor or thread behind, and out of descriptors the server waits.
//
// A file still being uploaded is served too, so that a receiver fetches while the sender
// uploads: the result carries the size the upload announced, the data follows as it
// arrives. An upload that brings nothing new for the stall time is taken as abandoned: a
// waiting download loses its link and a new request for the file finds no such file.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <netinet/in.h>

#include "filetransfer/FileCmd.h"
#include "platform/Clock.h"
#include "platform/qtcpc/FramedConnection.h"
#include "platform/qtcpc/Listener.h"
#include "testing/servers/common/SessionAcceptor.h"

// One request, data message (dwSize = its length) or end of file as the server saw it,
// for tests.
struct ST_FILE_SERVER_EVENT {
    WORD wCmd;
    DWORD ConfiD;
    WORD wIndex;  // file index + 1
    DWORD dwPosition;
    DWORD dwSize;
    WORD wExtra;
};

class CFileServer {
public:
    static constexpr WORD kResultRefused = 1;
    static constexpr WORD kResultPassword = 2;
    static constexpr WORD kResultNoFile = 3;

    CFileServer();
    ~CFileServer();
    CFileServer(const CFileServer&) = delete;
    CFileServer& operator=(const CFileServer&) = delete;

    bool Start(WORD port = 0);
    void Stop();
    WORD Port() const { return m_listener.Port(); }

    // Storage.
    // Whole files are read-only. A size above the bytes' length stores the start of an
    // upload that broke off, begun from this host (127.0.0.1).
    void PutFile(DWORD confId, const qvfile::FileId& id, WORD index, DWORD password, const std::string& bytes,
                 DWORD size = 0);
    // The bytes held for a file (whole or not); false when nothing is held.
    bool GetFile(DWORD confId, const qvfile::FileId& id, WORD index, std::string& bytes, bool* whole = nullptr);
    // How many bytes are held for a file, without a copy of them (0: none).
    DWORD Held(DWORD confId, const qvfile::FileId& id, WORD index, bool* whole = nullptr) const;

    // Switches. BreakAfter: the next transfer of data (in the direction given) loses its
    // connection once n data bytes have passed on it; one-shot.
    enum class Side { Either, Upload, Download };
    void BreakAfter(DWORD bytes, Side side = Side::Either);
    void RefuseFile(WORD index, bool refuse);
    // The next `count` results carry version 0x9900.
    void SetWrongVersion(int count);
    // The next download's last data message carries `extra` bytes past the total; one-shot.
    void SendPastTotal(WORD extra);
    // While on, requests wait unanswered.
    void HoldRequests(bool hold);
    // While on, upload requests wait unanswered once `passFirst` more have been answered.
    void HoldUploads(bool hold, int passFirst = 0);
    // How long an unfinished upload may bring nothing before it counts as abandoned, on
    // the clock given (the system's by default).
    void SetStallMs(int ms) { m_stallMs = ms; }
    void SetClock(qv::IClock* clock) { m_clock = clock ? clock : &qv::SystemClock::Instance(); }
    // Off: uploads are counted and confirmed but their bytes not kept (for throughput
    // measurements, where keeping them would measure the memory).
    void SetKeepData(bool keep) { m_keepData = keep; }

    std::vector<ST_FILE_SERVER_EVENT> Events() const;
    int CountEvents(WORD cmd) const;
    int Connections() const { return m_connections.load(); }
    // Connections open now, and session threads not yet reaped (ended ones go at the next
    // accept).
    int OpenConnections() const;
    int SessionThreads() const { return m_acceptor.Threads(); }

    // One connection's state; the session thread and the fuzz target feed it.
    struct Session {
        bool receiving = false;  // data of an upload expected
        std::tuple<DWORD, qvfile::FileId, WORD> key{};
        DWORD size = 0;
        DWORD passed = 0;    // data bytes on this connection
        DWORD breakAt = 0;   // the connection breaks once passed reaches it (0 = never)
        in_addr_t peer = 0;  // the client's host (network order); 0 stores nothing
        // Whether the client still holds the link; unset: a download of a file still
        // being uploaded finds no such file rather than waiting.
        std::function<bool()> linkOpen;
    };
    using Sink = std::function<bool(const std::vector<BYTE>&)>;
    // Several messages with one write, each its own message at the peer.
    using BatchSink = std::function<bool(const std::vector<std::vector<BYTE>>&)>;
    // Handles one message of a client; false when the connection is to be dropped. A
    // download's data goes through sendBatch when there is one.
    bool Handle(Session& session, const BYTE* data, std::size_t length, const Sink& send,
                const BatchSink& sendBatch = nullptr);

private:
    struct Stored {
        in_addr_t owner = 0;  // the host that stores it; 0: read-only
        DWORD password = 0;
        DWORD size = 0;
        bool whole = false;
        DWORD held = 0;              // bytes received, kept in `bytes` unless the server keeps no data
        bool fed = false;            // an upload brings it (a file the server was given: none)
        std::uint32_t lastData = 0;  // tick of the upload's last news
        // A whole file's bytes never change, so a download reads them without a copy; a
        // new upload under the name gets a string of its own.
        std::shared_ptr<std::string> bytes = std::make_shared<std::string>();
    };
    using Key = std::tuple<DWORD, qvfile::FileId, WORD>;

    std::function<void()> Accepted(int fd);
    void Serve(std::shared_ptr<qtcpc::FramedConnection> connection);
    bool OnSendRequest(Session& session, const qvfile::FileRequest& request, const Sink& send);
    bool OnRecvRequest(Session& session, const qvfile::FileRequest& request, const Sink& send,
                       const BatchSink& sendBatch);
    bool OnData(Session& session, const qvfile::FileMessage& message, const Sink& send);
    WORD NextVersion();
    bool BreakNow(Session& session, bool upload);
    void Record(const ST_FILE_SERVER_EVENT& event);
    void WaitWhileHeld(bool upload);
    void Fed(Stored& file) const;
    bool Stalled(const Stored& file) const;
    // Waits until the file behind bytes holds more than pos (held: what it holds); false
    // when it was replaced, its upload stalled, the link closed or the server stops.
    bool WaitForData(const Session& session, const Key& key, const std::shared_ptr<std::string>& bytes, DWORD pos,
                     DWORD* held);

    qtcpc::Listener m_listener;
    CSessionAcceptor m_acceptor;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_keepData{true};

    mutable std::mutex m_lock;  // guards everything below
    std::condition_variable m_released;
    std::condition_variable m_grown;  // an upload brought data
    std::map<Key, Stored> m_files;
    std::vector<ST_FILE_SERVER_EVENT> m_events;
    std::vector<std::shared_ptr<qtcpc::FramedConnection>> m_sessionLinks;  // open ones
    std::map<WORD, bool> m_refused;
    DWORD m_breakAfter[3] = {};  // by Side
    int m_wrongVersions = 0;
    WORD m_pastTotal = 0;
    bool m_hold = false;
    bool m_holdUploads = false;
    int m_uploadsToPass = 0;
    std::atomic<int> m_stallMs{30000};
    std::atomic<qv::IClock*> m_clock{&qv::SystemClock::Instance()};
};
