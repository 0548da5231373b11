// The reference whiteboard server against hostile clients: commands before a login,
// connections that stay idle or send garbage, a process out of descriptors, and a flood
// of record blocks into a meeting's history, and a flood of new folder items; what the
// shared folder keeps and lists when uploads fail and folders move.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <memory>
#include <string>

#include "common/testing/TraceCapture.h"
#include "platform/Clock.h"
#include "platform/qtcpc/FramedConnection.h"
#include "testing/servers/common/tests/ServerTestSupport.h"
#include "testing/servers/whiteboard/WBServer.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBProtocol.h"

namespace {

using namespace servertest;
using namespace wbproto;
using Bytes = CWBServer::Bytes;
constexpr DWORD kMeeting = 5;
constexpr int kLimitMs = 20000;

class Peer {
public:
    explicit Peer(WORD port, int receiveBuffer = 0) : m_conn(ConnectRaw(port, receiveBuffer)) {}
    bool Send(WORD cmd, const Bytes& payload = {})
    {
        const Bytes message = MakeMessage(cmd, 0, payload.data(), payload.size());
        return m_conn.Send(message.data(), int(message.size())) == int(message.size());
    }
    bool LogIn(DWORD user, DWORD meeting = kMeeting)
    {
        Bytes payload;
        qv::wb::ByteWriter w(payload);
        w.U32(meeting);
        w.U32(user);
        w.U32(0);
        return Send(CMD_CTOS_LOGININ, payload);
    }
    // The command of the next message; 0 when none came within the limit.
    WORD Next(Bytes* payload = nullptr, WORD* result = nullptr)
    {
        Bytes buffer(kPeerBuffer);
        const int got = m_conn.Recv(buffer.data(), int(buffer.size()), kLimitMs);
        Head head;
        if (got <= 0 || !ParseHead(buffer.data(), std::size_t(got), &head))
            return 0;
        if (payload)
            payload->assign(buffer.begin() + kHeadSize, buffer.begin() + got);
        if (result)
            *result = head.result;
        return head.cmd;
    }

private:
    qtcpc::FramedConnection m_conn;
};

Bytes NewFolder(const std::string& name)
{
    Bytes payload(16, 0);  // under the top of the tree
    payload.push_back(BYTE(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return payload;
}

// folder: the key of the folder it goes into; the top when empty.
Bytes Upload(const std::string& name, bool copy, const Bytes& folder = {})
{
    Bytes payload;
    qv::wb::ByteWriter w(payload);
    w.U16(1);
    w.U32(0);
    w.Bytes(folder.empty() ? Bytes(16, 0).data() : folder.data(), 16);
    w.U8(0);
    w.U8(0);
    w.U16(800);
    w.U16(600);
    w.U16(1);
    w.U8(copy ? 1 : 0);
    w.U8(BYTE(name.size()));
    w.Text(name);
    return payload;
}

Bytes Block(std::size_t n, BYTE fill)
{
    Bytes payload;
    qv::wb::ByteWriter w(payload);
    w.U16(WORD(n));
    payload.resize(2 + n, fill);
    return payload;
}

// One entry of a folder list as the server writes it.
struct Listed {
    Bytes key, parent;
    BYTE kind = 0;
    std::string name;
};

// The folder list of the member's meeting, in the order the server wrote it.
std::vector<Listed> ListOf(Peer& peer)
{
    EXPECT_TRUE(peer.Send(CMD_CTOS_DOC_REFRESHLIST));
    Bytes block;
    for (;;) {
        Bytes chunk;
        if (peer.Next(&chunk) != CMD_STOC_DOC_REFRESHLIST_RESULT || chunk.size() < 10) {
            ADD_FAILURE() << "no list";
            return {};
        }
        qv::wb::ByteReader in(chunk.data(), chunk.size());
        const DWORD total = in.U32();
        in.U32();
        const WORD n = in.U16();
        const BYTE* bytes = in.Bytes(n);
        block.insert(block.end(), bytes, bytes + n);
        if (block.size() >= total)
            break;
    }
    std::vector<Listed> out;
    for (std::size_t at = 0; at + 48 <= block.size();) {
        const BYTE* h = block.data() + at;
        Listed e;
        e.key.assign(h, h + 16);
        e.kind = h[16];
        e.parent.assign(h + 21, h + 37);
        e.name.assign(reinterpret_cast<const char*>(h + 48), h[46]);
        out.push_back(e);
        at += 48 + h[46] + h[47];
    }
    return out;
}

// Whether every entry comes after the folder that holds it (the top holds what names no
// listed item).
bool ParentsComeFirst(const std::vector<Listed>& list)
{
    std::set<Bytes> seen{Bytes(16, 0)};
    for (const Listed& e : list) {
        if (!seen.count(e.parent))
            return false;
        seen.insert(e.key);
    }
    return true;
}

std::string Names(const std::vector<Listed>& list)
{
    std::string out;
    for (const Listed& e : list)
        out += (out.empty() ? "" : ", ") + e.name;
    return out;
}

Bytes Under(const Bytes& parent, const std::string& name)
{
    Bytes payload(parent.begin(), parent.begin() + 16);
    payload.push_back(BYTE(name.size()));
    payload.insert(payload.end(), name.begin(), name.end());
    return payload;
}

Bytes Move(const Bytes& item, const Bytes& from, const Bytes& to)
{
    Bytes payload(item.begin(), item.begin() + 16);
    payload.insert(payload.end(), from.begin(), from.begin() + 16);
    payload.insert(payload.end(), to.begin(), to.begin() + 16);
    return payload;
}

Bytes UploadResult(const Bytes& key, WORD files)
{
    Bytes payload(key.begin(), key.begin() + 16);
    qv::wb::ByteWriter(payload).U16(files);
    return payload;
}

// A member of the meeting who makes folders and uploads and waits for each answer.
struct Member {
    Member(WORD port, DWORD user) : peer(port)
    {
        EXPECT_TRUE(peer.LogIn(user));
        EXPECT_EQ(peer.Next(), CMD_STOC_LOGININ);
    }
    Bytes NewFolderIn(const Bytes& parent, const std::string& name)
    {
        Bytes answer;
        WORD result = 9;
        EXPECT_TRUE(peer.Send(CMD_CTOS_DOC_NEWFOLDER, Under(parent, name)));
        EXPECT_EQ(peer.Next(&answer, &result), CMD_STOC_DOC_NEWFOLDER_RESULT);
        EXPECT_EQ(result, 0) << name;
        answer.resize(16);
        return answer;
    }
    // The new document's key; its upload is under way.
    Bytes UploadInto(const Bytes& folder, const std::string& name)
    {
        Bytes answer;
        WORD result = 9;
        EXPECT_TRUE(peer.Send(CMD_CTOS_SENDFILE, Upload(name, false, folder)));
        EXPECT_EQ(peer.Next(&answer, &result), CMD_STOC_SENDFILE_RESULT);
        EXPECT_EQ(result, 0) << name;
        answer.resize(18);
        return Bytes(answer.begin() + 2, answer.end());
    }
    // Its upload reported whole.
    Bytes FinishedUploadInto(const Bytes& folder, const std::string& name)
    {
        const Bytes doc = UploadInto(folder, name);
        EXPECT_TRUE(peer.Send(CMD_CTOS_SENDFILE_RESULT, UploadResult(doc, 1)));
        return doc;
    }
    WORD MoveItem(const Bytes& item, const Bytes& to)
    {
        WORD result = 9;
        EXPECT_TRUE(peer.Send(CMD_CTOS_DOC_MOVE, Move(item, Bytes(16, 0), to)));
        EXPECT_EQ(peer.Next(nullptr, &result), CMD_STOC_DOC_MOVE_RESULT);
        return result;
    }
    // Whether a failed-upload notice for the key was answered as a deletion of it; a notice
    // taken no further is not answered, so the heartbeat's answer comes next.
    bool FailedUploadRemoves(const Bytes& key)
    {
        EXPECT_TRUE(peer.Send(CMD_CTOS_SENDFILE_RESULT, UploadResult(key, 0)));
        EXPECT_TRUE(peer.Send(CMD_CTOS_ACTIVE));
        Bytes answer;
        const WORD first = peer.Next(&answer);
        if (first == CMD_STOC_ACTIVE)
            return false;
        EXPECT_EQ(first, CMD_STOC_DOC_DELETE_RESULT);
        EXPECT_EQ(answer, key);
        EXPECT_EQ(peer.Next(), CMD_STOC_ACTIVE);
        return true;
    }
    Peer peer;
};

// A server with two members in the meeting.
struct Room {
    CWBServer server;
    bool started = server.Start();
    Member alice{server.Port(), 1}, bob{server.Port(), 2};
    const Bytes top = Bytes(16, 0);
};

// A failed-upload notice once removed any item of the meeting, another member's folder
// included, whose documents and subfolders then had no parent and left every member's
// list. Now it takes back only the sender's own upload still under way; a folder, another
// member's upload and a finished one stay, and the list still names everything.
TEST(WBServerTest, AFailedUploadNoticeTakesBackOnlyTheSendersUnfinishedUpload)
{
    Room room;
    ASSERT_TRUE(room.started);
    auto& [server, started, alice, bob, top] = room;
    const Bytes folder = alice.NewFolderIn(top, "Folder");
    const Bytes inside = alice.FinishedUploadInto(folder, "Inside.pdf");
    const Bytes sub = alice.NewFolderIn(folder, "Sub");
    const Bytes running = alice.UploadInto(top, "Running.pdf");
    const Bytes done = alice.FinishedUploadInto(sub, "Done.pdf");
    const Bytes bobs = bob.UploadInto(top, "Bobs.pdf");

    struct Case {
        const char* what;
        Member& sender;
        Bytes key;
    };
    const Case kept[] = {
        {"another member's folder", bob, folder},
        {"the sender's own folder", alice, folder},
        {"a subfolder", alice, sub},
        {"another member's upload under way", bob, running},
        {"the sender's finished upload", alice, done},
        {"another member's finished upload", bob, inside},
        {"a key never made", alice, Bytes(16, 0x5A)},
    };
    for (const Case& c : kept) {
        EXPECT_FALSE(c.sender.FailedUploadRemoves(c.key)) << c.what;
        EXPECT_EQ(server.Folder(kMeeting).size(), 6u) << c.what;
    }
    Member carol(server.Port(), 3);
    const std::vector<Listed> listed = ListOf(carol.peer);
    EXPECT_EQ(Names(listed), "Folder, Inside.pdf, Sub, Done.pdf, Running.pdf, Bobs.pdf");

    EXPECT_TRUE(alice.FailedUploadRemoves(running)) << "the sender's own upload under way";
    EXPECT_TRUE(bob.FailedUploadRemoves(bobs));
    EXPECT_EQ(Names(ListOf(carol.peer)), "Folder, Inside.pdf, Sub, Done.pdf");

    // A deletion takes the folder with everything in it: nothing is left without a parent.
    WORD result = 9;
    ASSERT_TRUE(bob.peer.Send(CMD_CTOS_DOC_DELETE, folder));
    EXPECT_EQ(bob.peer.Next(nullptr, &result), CMD_STOC_DOC_DELETE_RESULT);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(server.Folder(kMeeting).empty());
    EXPECT_TRUE(ListOf(carol.peer).empty());
}

// The list once named items in the order they were made, so a folder moved under one made
// later came before its new parent and a member's tree left it out with all it held. Now
// every folder comes before what it holds whatever was moved where, and a move that would
// put a folder under itself is refused.
TEST(WBServerTest, TheListNamesEveryFolderBeforeWhatItHolds)
{
    Room room;
    ASSERT_TRUE(room.started);
    auto& [server, started, alice, bob, top] = room;
    const Bytes a = alice.NewFolderIn(top, "A");
    alice.FinishedUploadInto(a, "In A.pdf");
    const Bytes b = alice.NewFolderIn(top, "B");
    ASSERT_EQ(alice.MoveItem(a, b), 0);
    EXPECT_EQ(alice.MoveItem(b, a), 1) << "B under its own child";
    EXPECT_EQ(Names(ListOf(bob.peer)), "B, A, In A.pdf");

    // Many folders moved at random, the refused moves included: the list names each item
    // once, each after its parent.
    std::vector<Bytes> folders{a, b};
    std::mt19937 random(76);
    for (int i = 0; i < 40; ++i)
        folders.push_back(alice.NewFolderIn(folders[random() % folders.size()], "F" + std::to_string(i)));
    int moved = 0;
    for (int i = 0; i < 200; ++i) {
        const Bytes& to = random() % 8 ? folders[random() % folders.size()] : top;
        moved += alice.MoveItem(folders[random() % folders.size()], to) == 0 ? 1 : 0;
    }
    EXPECT_GT(moved, 50);
    const std::vector<Listed> listed = ListOf(bob.peer);
    EXPECT_EQ(listed.size(), server.Folder(kMeeting).size());
    EXPECT_EQ(listed.size(), folders.size() + 1);
    EXPECT_TRUE(ParentsComeFirst(listed)) << Names(listed);
    std::set<Bytes> keys;
    for (const Listed& e : listed)
        keys.insert(e.key);
    EXPECT_EQ(keys.size(), listed.size());
}

// Before a login nothing is answered, changed or relayed: the first answer a connection
// gets is the one to its login, and the folder and the meeting's board are untouched.
TEST(WBServerTest, NothingIsAnsweredBeforeALogin)
{
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1, 0));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);

    Peer stranger(server.Port());
    Bytes folder(16, 0);
    folder.push_back(3);
    folder.insert(folder.end(), {'b', 'a', 'd'});
    ASSERT_TRUE(stranger.Send(CMD_CTOS_ACTIVE));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_DOC_REFRESHLIST));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_DOC_NEWFOLDER, folder));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_DOC_DELETE, Bytes(16, 0)));
    ASSERT_TRUE(stranger.Send(CMD_CTOS_WBDATA, Block(8, 0xAB)));
    ASSERT_TRUE(stranger.LogIn(2, 7));
    EXPECT_EQ(stranger.Next(), CMD_STOC_LOGININ);
    EXPECT_TRUE(server.Folder(0).empty());
    EXPECT_TRUE(server.Folder(7).empty());
    EXPECT_EQ(server.HistoryBlocks(0), 0u);
    // Logged in, the same connection is served; the member of meeting 0 heard nothing.
    ASSERT_TRUE(stranger.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(stranger.Next(), CMD_STOC_ACTIVE);
    ASSERT_TRUE(member.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(member.Next(), CMD_STOC_ACTIVE);
}

// Hundreds of connections that never log in do not keep a member from being served: the
// server holds only its bound of them; once they go, so do their descriptors and threads.
TEST(WBServerTest, AnIdleFloodLeavesMembersServedAndEverythingFreedAfter)
{
    CWBServer server;
    ASSERT_TRUE(server.Start());
    const int descriptorsBefore = OpenDescriptors();
    constexpr int kIdle = 300;
    std::vector<int> idle = ConnectIdle(server.Port(), kIdle);
    ASSERT_EQ(idle.size(), std::size_t(kIdle));
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == CWBServer::Config{}.maxWaitingLogins; }));
    {
        Peer member(server.Port());
        ASSERT_TRUE(member.LogIn(1));
        EXPECT_EQ(member.Next(), CMD_STOC_LOGININ);
    }
    CloseAll(idle);
    EXPECT_TRUE(Eventually([&] { return OpenDescriptors() <= descriptorsBefore; }));
    EXPECT_TRUE(ConnectWithGarbage(server.Port(), 200, descriptorsBefore));
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    EXPECT_EQ(member.Next(), CMD_STOC_LOGININ);
    // Accepting it joined the threads of every ended session.
    EXPECT_EQ(server.SessionThreads(), 1);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

// Out of descriptors, the accept loop rests instead of spinning; the members it has stay
// served, and the connection that waited is taken once a descriptor is free.
TEST(WBServerTest, OutOfDescriptorsTheServerWaitsAndRecovers)
{
    qv::test::TraceCapture trace;
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);
    {
        DescriptorSqueeze squeeze(1);
        Peer waiting(server.Port());  // takes the last descriptor: the server's accept fails
        ASSERT_TRUE(waiting.LogIn(2));
        ASSERT_TRUE(Eventually([&] { return trace.Contains("out of descriptors"); }));
        ASSERT_TRUE(member.Send(CMD_CTOS_ACTIVE));
        EXPECT_EQ(member.Next(), CMD_STOC_ACTIVE);
        squeeze.Release(1);
        EXPECT_EQ(waiting.Next(), CMD_STOC_LOGININ);
        squeeze.End();  // before the waiting member's session ends
    }
    EXPECT_TRUE(Eventually([&] { return trace.Contains("accepting connections again"); }));
    EXPECT_EQ(CountOf(trace.Text(), "out of descriptors"), 1);
}

// A flood of tiny blocks fills a meeting's history as soon as big ones would: what is
// kept stays within the bound, is still relayed live, and a member who joins late gets
// the kept part whole.
TEST(WBServerTest, AMeetingsHistoryStaysBounded)
{
    CWBServer::Config config;
    config.historyLimit = 64 * 1024;
    CWBServer server(config);
    ASSERT_TRUE(server.Start());
    Peer writer(server.Port()), watcher(server.Port());
    ASSERT_TRUE(writer.LogIn(1));
    ASSERT_EQ(writer.Next(), CMD_STOC_LOGININ);
    ASSERT_TRUE(watcher.LogIn(2));
    ASSERT_EQ(watcher.Next(), CMD_STOC_LOGININ);
    constexpr int kBlocks = 5000;
    for (int i = 0; i < kBlocks; ++i) {
        ASSERT_TRUE(writer.Send(CMD_CTOS_WBDATA, Block(0, 0)));
        ASSERT_EQ(watcher.Next(), CMD_STOC_WBDATA) << i;
    }
    const std::size_t kept = server.HistoryBlocks(kMeeting);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, config.historyLimit / 64);

    Peer late(server.Port());
    ASSERT_TRUE(late.LogIn(3));
    ASSERT_EQ(late.Next(), CMD_STOC_LOGININ);
    for (std::size_t i = 0; i < kept; ++i)
        ASSERT_EQ(late.Next(), CMD_STOC_WBDATA) << i;
    ASSERT_TRUE(late.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(late.Next(), CMD_STOC_ACTIVE);
}

// 200,000 requests for new folders once took the server from 30 MB to 111 MB, and a new
// connection, or a login into another meeting, once brought a fresh share: one member
// now adds his share and no more whatever his connections and meetings, every request
// beyond is answered with a refusal, and the refusals are logged once per connection.
TEST(WBServerTest, OneMemberAddsABoundedNumberOfFolderItems)
{
    qv::test::TraceCapture trace;
    CWBServer server;
    ASSERT_TRUE(server.Start());
    const CWBServer::Config limits;
    constexpr int kRequests = 200000;
    constexpr int kBatch = 1000;
    constexpr int kConnections = 4;
    std::size_t made = 0;
    std::size_t refused = 0;
    std::unique_ptr<Peer> flood;
    for (int sent = 0; sent < kRequests; sent += kBatch) {
        // A new connection into another meeting every quarter.
        const int connection = sent / (kRequests / kConnections);
        if (sent % (kRequests / kConnections) == 0) {
            flood = std::make_unique<Peer>(server.Port());
            ASSERT_TRUE(flood->LogIn(1, kMeeting + connection));
            ASSERT_EQ(flood->Next(), CMD_STOC_LOGININ);
        }
        for (int i = 0; i < kBatch; ++i)
            ASSERT_TRUE(flood->Send(CMD_CTOS_DOC_NEWFOLDER, NewFolder("Folder " + std::to_string(sent + i))));
        for (int i = 0; i < kBatch; ++i) {
            WORD result = 9;
            ASSERT_EQ(flood->Next(nullptr, &result), CMD_STOC_DOC_NEWFOLDER_RESULT) << sent + i;
            ++(result == 0 ? made : refused);
        }
    }
    EXPECT_EQ(made, limits.folderItemsPerMember);
    EXPECT_EQ(refused, kRequests - limits.folderItemsPerMember);
    EXPECT_EQ(server.Folder(kMeeting).size(), limits.folderItemsPerMember);
    for (int connection = 1; connection < kConnections; ++connection)
        EXPECT_TRUE(server.Folder(kMeeting + connection).empty()) << connection;
    EXPECT_EQ(CountOf(trace.Text(), "new folder items refused"), kConnections) << trace.Text().substr(0, 2000);
    EXPECT_TRUE(trace.Contains("(1000 his")) << trace.Text().substr(0, 2000);
}

// A meeting's folder holds its bound of folders and documents whoever adds them: a new
// folder or an upload into a full folder is refused (an upload of a copy, which the folder
// does not keep, is not), and a deletion makes room again.
TEST(WBServerTest, AMeetingsFolderHoldsABoundedNumberOfItems)
{
    qv::test::TraceCapture trace;
    CWBServer::Config config;
    config.folderItemsPerMeeting = 50;
    config.folderItemsPerMember = 30;
    CWBServer server(config);
    ASSERT_TRUE(server.Start());
    Peer a(server.Port()), b(server.Port());
    ASSERT_TRUE(a.LogIn(1));
    ASSERT_EQ(a.Next(), CMD_STOC_LOGININ);
    ASSERT_TRUE(b.LogIn(2));
    ASSERT_EQ(b.Next(), CMD_STOC_LOGININ);
    const auto add = [](Peer& peer, const std::string& name, Bytes* answer = nullptr) {
        WORD result = 9;
        EXPECT_TRUE(peer.Send(CMD_CTOS_DOC_NEWFOLDER, NewFolder(name)));
        EXPECT_EQ(peer.Next(answer, &result), CMD_STOC_DOC_NEWFOLDER_RESULT);
        return result;
    };
    Bytes first;
    EXPECT_EQ(add(a, "a0", &first), 0);
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ(add(a, "a" + std::to_string(i)), 0) << i;
    EXPECT_EQ(add(a, "a30"), 1) << "the member's share is taken";
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(add(b, "b" + std::to_string(i)), 0) << i;
    EXPECT_EQ(add(b, "b20"), 1) << "the meeting's folder is full";
    WORD result = 9;
    ASSERT_TRUE(b.Send(CMD_CTOS_SENDFILE, Upload("Report.pdf", false)));
    EXPECT_EQ(b.Next(nullptr, &result), CMD_STOC_SENDFILE_RESULT);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(b.Send(CMD_CTOS_SENDFILE, Upload("Report copy.pdf", true)));
    EXPECT_EQ(b.Next(nullptr, &result), CMD_STOC_SENDFILE_RESULT);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(server.Folder(kMeeting).size(), 50u);
    EXPECT_EQ(CountOf(trace.Text(), "new folder items refused"), 2) << trace.Text();

    ASSERT_TRUE(b.Send(CMD_CTOS_DOC_DELETE, Bytes(first.begin(), first.begin() + 16)));
    EXPECT_EQ(b.Next(nullptr, &result), CMD_STOC_DOC_DELETE_RESULT);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(add(b, "b21"), 0) << "a deletion makes room";
    EXPECT_EQ(server.Folder(kMeeting).size(), 50u);
    EXPECT_EQ(server.Folder(kMeeting).back().name, "b21");
}

// A folder under a key not made yet, a move under the item's own subtree or into a
// document are refused at once; a tree that has a cycle all the same (kept from before)
// is deleted at once, and other members stay served. Such a delete once looped under the
// server's lock, growing by gigabytes.
TEST(WBServerTest, NoRequestMakesACycleAndADeleteEndsAtOne)
{
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Peer member(server.Port()), other(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);
    ASSERT_TRUE(other.LogIn(2));
    ASSERT_EQ(other.Next(), CMD_STOC_LOGININ);
    const std::map<WORD, WORD> answers = {{CMD_CTOS_DOC_NEWFOLDER, CMD_STOC_DOC_NEWFOLDER_RESULT},
                                          {CMD_CTOS_SENDFILE, CMD_STOC_SENDFILE_RESULT},
                                          {CMD_CTOS_DOC_MOVE, CMD_STOC_DOC_MOVE_RESULT},
                                          {CMD_CTOS_DOC_DELETE, CMD_STOC_DOC_DELETE_RESULT}};
    const auto request = [&](WORD cmd, const Bytes& payload, Bytes* answer = nullptr) {
        WORD result = 9;
        EXPECT_TRUE(member.Send(cmd, payload));
        EXPECT_EQ(member.Next(answer, &result), answers.at(cmd));
        return result;
    };
    const auto under = [](const Bytes& parent, const std::string& name) {
        Bytes payload(parent.begin(), parent.begin() + 16);
        payload.push_back(BYTE(name.size()));
        payload.insert(payload.end(), name.begin(), name.end());
        return payload;
    };
    const auto move = [](const Bytes& item, const Bytes& from, const Bytes& to) {
        Bytes payload(item.begin(), item.begin() + 16);
        payload.insert(payload.end(), from.begin(), from.begin() + 16);
        payload.insert(payload.end(), to.begin(), to.begin() + 16);
        return payload;
    };
    const Bytes top(16, 0);
    Bytes a, b, doc;
    ASSERT_EQ(request(CMD_CTOS_DOC_NEWFOLDER, under(top, "A"), &a), 0);
    ASSERT_EQ(request(CMD_CTOS_DOC_NEWFOLDER, under(a, "B"), &b), 0);
    ASSERT_EQ(request(CMD_CTOS_SENDFILE, Upload("Doc.pdf", false), &doc), 0);
    doc.erase(doc.begin(), doc.begin() + 2);  // the upload number before the key
    // The next key the server will make, and one it never made.
    Bytes next(b.begin(), b.begin() + 16);
    next[15] = BYTE(next[15] + 2);
    Bytes unknown(16, 0x5A);

    struct Case {
        const char* what;
        WORD cmd;
        Bytes payload;
    };
    const Case refused[] = {
        {"folder under a key not made yet", CMD_CTOS_DOC_NEWFOLDER, under(next, "C")},
        {"folder under an unknown key", CMD_CTOS_DOC_NEWFOLDER, under(unknown, "C")},
        {"folder under a document", CMD_CTOS_DOC_NEWFOLDER, under(doc, "C")},
        {"folder moved under its child", CMD_CTOS_DOC_MOVE, move(a, top, b)},
        {"folder moved under itself", CMD_CTOS_DOC_MOVE, move(a, top, a)},
        {"folder moved into a document", CMD_CTOS_DOC_MOVE, move(b, a, doc)},
        {"folder moved under an unknown key", CMD_CTOS_DOC_MOVE, move(b, a, unknown)},
    };
    for (const Case& c : refused)
        EXPECT_EQ(request(c.cmd, c.payload), 1) << c.what;
    EXPECT_EQ(server.Folder(kMeeting).size(), 3u);
    EXPECT_EQ(request(CMD_CTOS_DOC_MOVE, move(b, a, top)), 0) << "a move elsewhere is taken";
    ASSERT_EQ(request(CMD_CTOS_DOC_NEWFOLDER, under(top, "D")), 0);
    ASSERT_EQ(request(CMD_CTOS_DOC_NEWFOLDER, under(next, "C")), 0) << "the key exists now";

    // A cycle of two and one of one, with a child, as an older server could have kept.
    CWBServer::FolderItem x, y, z, self;
    x.key[0] = 'x', y.key[0] = 'y', z.key[0] = 'z', self.key[0] = 's';
    std::memcpy(x.parent, y.key, 16);
    std::memcpy(y.parent, x.key, 16);
    std::memcpy(z.parent, y.key, 16);
    std::memcpy(self.parent, self.key, 16);
    for (const auto* item : {&x, &y, &z, &self})
        server.AddFolderItem(kMeeting, *item);
    EXPECT_EQ(request(CMD_CTOS_DOC_DELETE, Bytes(x.key, x.key + 16)), 0);
    EXPECT_EQ(request(CMD_CTOS_DOC_DELETE, Bytes(self.key, self.key + 16)), 0);
    EXPECT_EQ(server.Folder(kMeeting).size(), 5u);  // A, B, Doc.pdf, D and C
    ASSERT_TRUE(other.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(other.Next(), CMD_STOC_ACTIVE);
    Peer late(server.Port());
    ASSERT_TRUE(late.LogIn(3));
    EXPECT_EQ(late.Next(), CMD_STOC_LOGININ);
}

// Upload keys are the server's counter: an upload once went under any key, so one under
// the key it was about to get was its own parent, and two named each other. Now an upload
// goes into the top or an existing folder only, as a new folder does; a copy, which goes
// into no folder, keeps the key of the folder it came from whatever that is.
TEST(WBServerTest, AnUploadGoesOnlyIntoTheTopOrAFolder)
{
    CWBServer server;
    ASSERT_TRUE(server.Start());
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);
    // The result, and the new key (empty when refused).
    const auto upload = [&](const std::string& name, const Bytes& folder, bool copy = false) {
        Bytes answer;
        WORD result = 9;
        EXPECT_TRUE(member.Send(CMD_CTOS_SENDFILE, Upload(name, copy, folder)));
        EXPECT_EQ(member.Next(&answer, &result), CMD_STOC_SENDFILE_RESULT) << name;
        const Bytes key = result == 0 && answer.size() >= 18 ? Bytes(answer.begin() + 2, answer.begin() + 18) : Bytes();
        return std::make_pair(result, key);
    };
    Bytes folder;
    ASSERT_TRUE(member.Send(CMD_CTOS_DOC_NEWFOLDER, NewFolder("A")));
    ASSERT_EQ(member.Next(&folder), CMD_STOC_DOC_NEWFOLDER_RESULT);
    folder.resize(16);
    const Bytes doc = upload("Doc.pdf", {}).second;
    ASSERT_EQ(doc.size(), 16u);
    const auto after = [](const Bytes& key, int n) {
        Bytes next = key;
        next[15] = BYTE(next[15] + n);
        return next;
    };
    const auto hex = [](const Bytes& key) {
        std::string text;
        for (BYTE b : key) {
            text += "0123456789ABCDEF"[b >> 4];
            text += "0123456789ABCDEF"[b & 15];
        }
        return text;
    };
    Bytes next = after(doc, 1);  // the key the server makes next
    const auto refusedUnder = [&](const char* what, const Bytes& parent) {
        const auto [result, key] = upload(what, parent);
        EXPECT_EQ(result, 1) << "under " << what << ": key " << hex(key) << " under " << hex(parent);
        if (!key.empty())
            next = after(key, 1);
    };
    refusedUnder("its own key", next);
    const Bytes first = next;
    refusedUnder("the next upload's key", after(next, 1));
    refusedUnder("the previous upload's key", first);
    refusedUnder("a key never made", Bytes(16, 0x5A));
    refusedUnder("a document", doc);
    EXPECT_EQ(server.Folder(kMeeting).size(), 2u) << "A and Doc.pdf";

    EXPECT_EQ(upload("In A.pdf", folder).first, 0);
    EXPECT_EQ(upload("At the top.pdf", {}).first, 0);
    EXPECT_EQ(upload("A copy.pdf", Bytes(16, 0x5A), true).first, 0) << "a copy goes into no folder";
    const std::vector<CWBServer::FolderItem> kept = server.Folder(kMeeting);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(Bytes(kept[2].parent, kept[2].parent + 16), folder);
    EXPECT_EQ(Bytes(kept[3].parent, kept[3].parent + 16), Bytes(16, 0));
}

// 150 connections that each sent 4 MiB before a login once took the server from 29 MB to
// 669 MB, and it kept 641 MB after they closed. Now only the bound of them wait at once,
// what they send before a login is not kept, and whatever ended is let go as it ends.
TEST(WBServerTest, ConnectionsBeforeALoginAreBoundedAndLetGoAsTheyEnd)
{
    CWBServer::Config config;
    config.maxWaitingLogins = 8;
    CWBServer server(config);
    ASSERT_TRUE(server.Start());
    Peer member(server.Port());
    ASSERT_TRUE(member.LogIn(1));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);
    constexpr int kFlood = 40;
    constexpr int kMessages = 64;  // of 16 KiB each: 1 MiB per connection
    std::vector<std::unique_ptr<Peer>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<Peer>(server.Port()));
        for (int m = 0; m < kMessages; ++m) {
            // A peer crowded out may see its connection end part-way.
            if (!flood.back()->Send(CMD_CTOS_WBDATA, Block(16 * 1024 - 2, 0xCD)))
                break;
        }
    }
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() <= 1 + config.maxWaitingLogins; }))
        << server.ConnectionCount();
    ASSERT_TRUE(member.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(member.Next(), CMD_STOC_ACTIVE);
    const std::size_t memberKept = server.KeptReceivedBytes();
    EXPECT_LT(memberKept, 1024u) << "the waiting connections keep nothing";

    // Closed, they are let go without a new connection coming.
    flood.clear();
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 1 && server.KeptReceivedBytes() == memberKept; }))
        << server.ConnectionCount();
    EXPECT_TRUE(Eventually([&] { return server.SessionThreads() == 1; })) << server.SessionThreads();
}

// A connection that does not log in within its time is let go; one that does stays.
TEST(WBServerTest, AConnectionWaitsForItsLoginSoLong)
{
    qv::ManualClock clock{1000};
    CWBServer::Config config;
    CWBServer server(config, &clock);
    ASSERT_TRUE(server.Start());
    Peer idle(server.Port()), member(server.Port());
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == 2; }));
    ASSERT_TRUE(member.LogIn(1));
    ASSERT_EQ(member.Next(), CMD_STOC_LOGININ);
    clock.Advance(config.loginWaitMs);
    EXPECT_EQ(idle.Next(), 0) << "its connection ends";
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 1; }));
    ASSERT_TRUE(member.Send(CMD_CTOS_ACTIVE));
    EXPECT_EQ(member.Next(), CMD_STOC_ACTIVE);
}

}  // namespace
