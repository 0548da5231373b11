/*
 * Test support for the conference manager: builds a server configuration, records every
 * notification as text, and assembles raw protocol messages byte by byte. A test usually calls
 * MakeConfig to start a CConfServer, then Member::Enter to register the RecordingNotify sinks,
 * connect and log in. It then drives the manager with Poll or PollFor until an expected event line
 * appears. Message and Body produce the little-endian bytes a test can feed in as server messages,
 * and NewUserMessage wraps ST_USER_INFO records made by User.
 */
#pragma once
// Fixtures shared by the conference manager's tests: a reference server configuration,
// sinks that record what they are told, trace capture, and message builders.

#include "common/testing/TraceCapture.h"
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "common/TraceLog.h"
#include "confmgr/ConfManager.h"
#include "testing/servers/conference/ConfServer.h"

namespace conftest {

using Bytes = std::vector<std::uint8_t>;

inline ConfServerConfig MakeConfig(int roomCount = 2)
{
    // Room ids run from 1 to roomCount, so a roomCount of 0 or less gives a configuration with no
    // rooms.
    ConfServerConfig config;
    config.version = "1.0.0.1";
    config.users = {{"alice", "abc"}, {"bob", "xyz"}, {"carol", "pw3"}};
    for (int i = 1; i <= roomCount; ++i) {
        ConfServerRoom room;
        room.id = static_cast<std::uint32_t>(i);
        room.name = "Room " + std::to_string(i);
        room.capacity = 16;
        // Only room 1 gets a password; every other room has an empty one.
        room.password = i == 1 ? "chairpw" : "";
        room.mode = 1;
        config.rooms.push_back(room);
    }
    config.av = {"127.0.0.1", 8870, 11111};
    config.whiteboard = {"127.0.0.1", 8871, 22222};
    config.screen = {"127.0.0.1", 8872, 33333};
    config.media = {"127.0.0.1", 8873, 44444};
    // Unlike the other four endpoints, the file endpoint's third value is 0.
    config.file = {"127.0.0.1", 8874, 0};
    config.fileUser = "ftpuser";
    config.filePassword = "ftpsecret";
    return config;
}

// Every event of both sinks as one text line, in order.
class RecordingNotify : public IConfNotify, public IConfUserNotify {
public:
    std::vector<std::string> events;
    std::vector<Bytes> transmitted;  // bodies of OnTransmitData
    std::function<void(WORD)> onRemove;

    void Add(const std::string& line) { events.push_back(line); }
    bool Has(const std::string& line) const
    {
        // Exact, whole-line match searched linearly, so "remove 3" does not match "remove 3 1".
        for (const auto& e : events)
            if (e == line)
                return true;
        return false;
    }

    void OnLockConf(BYTE lockState) override { Add("lock " + std::to_string(lockState)); }
    void OnKickUser(WORD leftTime, const char* reason) override
    {
        Add("kick " + std::to_string(leftTime) + " " + reason);
    }
    void OnTransmitData(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length) override
    {
        Add("data " + std::to_string(target) + " " + std::to_string(sender) + " " + std::to_string(kind) + " " +
            std::to_string(length));
        // Keeps its own copy of the length bytes, so tests can inspect bodies after the callback
        // returns.
        transmitted.emplace_back(data, data + length);
    }
    void OnRecvVideo(WORD userId, WORD result, DWORD value) override
    {
        Add("recvvideo " + std::to_string(userId) + " " + std::to_string(result) + " " + std::to_string(value));
    }
    void OnBroadcastVideo(WORD userId, WORD result, BYTE state, DWORD value) override
    {
        Add("broadcast " + std::to_string(userId) + " " + std::to_string(result) + " " + std::to_string(state) + " " +
            std::to_string(value));
    }
    void OnSpeekStatus(WORD userId, BYTE status, BYTE extra, DWORD value) override
    {
        Add("speek " + std::to_string(userId) + " " + std::to_string(status) + " " + std::to_string(extra) + " " +
            std::to_string(value));
    }
    void OnObtainChair() override { Add("chairrefused"); }
    void OnConfMode(BYTE mode) override { Add("mode " + std::to_string(mode)); }
    void OnConfPrivateData(WORD offset, WORD size, const BYTE*) override
    {
        Add("confdata " + std::to_string(offset) + " " + std::to_string(size));
    }
    void OnUserPrivateData(WORD userId, WORD offset, WORD size, const BYTE*) override
    {
        Add("userdata " + std::to_string(userId) + " " + std::to_string(offset) + " " + std::to_string(size));
    }
    void OnDisconnect() override { Add("disconnect"); }

    void OnUserAdd(const ST_USER_INFO* user) override
    {
        Add("add " + std::to_string(user->wUserID) + " " + user->szUserName);
    }
    void OnUserRemove(WORD userId, BYTE reason) override
    {
        Add("remove " + std::to_string(userId) + " " + std::to_string(reason));
        // The line is recorded before the hook runs, so the hook already sees this removal in
        // events.
        if (onRemove)
            onRemove(userId);
    }
    void OnUserDeviceInfo(const ST_USER_INFO* user) override
    {
        // The six device fields are joined without separators; for user 3 with audio 1, video 1, 2
        // video devices, video index 0, 1 audio device and audio index 0 the line is "device 3
        // 112010".
        Add("device " + std::to_string(user->wUserID) + " " + std::to_string(user->bHasAudio) +
            std::to_string(user->bHasVideo) + std::to_string(user->bVideoDevicesCount) +
            std::to_string(user->bVideoDeviceIndex) + std::to_string(user->bAudioDevicesCount) +
            std::to_string(user->bAudioDeviceIndex));
    }
    void OnUserLeadingStatus(WORD userId, BYTE status, BYTE extra) override
    {
        Add("leading " + std::to_string(userId) + " " + std::to_string(status) + " " + std::to_string(extra));
    }
    void OnUserType(WORD userId, BYTE type) override
    {
        Add("type " + std::to_string(userId) + " " + std::to_string(type));
    }
};

using qv::test::TraceCapture;

// A message: header (version 22 unless given) followed by the body bytes.
inline Bytes Message(WORD cmdId, WORD result, const Bytes& body, DWORD version = QUVELAN_CMD_VERSION)
{
    // The body starts at byte 10, right after the version, command, result and body-length fields
    // of the header.
    Bytes message(10 + body.size());
    // The length field is cut to a WORD, so a body over 65535 bytes gets a wrong length.
    ST_CONF_HEAD head{version, cmdId, result, static_cast<WORD>(body.size())};
    std::memcpy(message.data(), &head, sizeof(head));
    std::copy(body.begin(), body.end(), message.begin() + 10);
    return message;
}

// Little-endian body builder.
class Body {
public:
    Body& u8(unsigned v)
    {
        m_bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Body& u16(unsigned v)
    {
        // Low byte first: u16(0x1234) appends 0x34 then 0x12.
        u8(v & 0xFF);
        return u8((v >> 8) & 0xFF);
    }
    Body& u32(std::uint32_t v)
    {
        // u32(0x01020304) appends 04 03 02 01, the low half first.
        u16(v & 0xFFFF);
        return u16(v >> 16);
    }
    Body& text(const std::string& s, std::size_t field)
    {
        // Writes exactly field bytes, padding with zeros or cutting the string: text("ab", 4)
        // gives 'a' 'b' 0 0, while a string of field length or longer gets no terminator.
        for (std::size_t i = 0; i < field; ++i)
            u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
        return *this;
    }
    Body& fill(std::size_t n, std::uint8_t v = 0)
    {
        m_bytes.insert(m_bytes.end(), n, v);
        return *this;
    }
    Body& raw(const void* data, std::size_t n)
    {
        auto p = static_cast<const std::uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    // Lets a Body be passed where a Bytes reference is expected, such as to Message.
    operator const Bytes&() const { return m_bytes; }
    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

inline ST_USER_INFO User(WORD id, const char* name)
{
    ST_USER_INFO user{};
    user.wUserID = id;
    // Copies at most size-1 characters; the value-initialised last byte keeps the name terminated
    // even when it is too long.
    std::strncpy(user.szUserName, name, sizeof(user.szUserName) - 1);
    user.bUserType = 1;
    return user;
}

inline Bytes NewUserMessage(const std::vector<ST_USER_INFO>& users, bool last = true)
{
    Body body;
    // Body layout: a 16-bit user count, a flag byte that is 1 when last is true, then each
    // record's raw bytes.
    body.u16(static_cast<unsigned>(users.size())).u8(last ? 1 : 0);
    for (const auto& user : users)
        body.raw(&user, sizeof(user));
    return Message(NOTIFY_NEW_USER, 0, body);
}

// Connects and exchanges versions with the reference server on loopback.
inline int Connect(IConfManager& manager, CConfServer& server, const char* version = "1.0.0.1")
{
    // Receives the version the server reports; the tests here do not read it.
    char serverVersion[12];
    return manager.ConnectServer("127.0.0.1", server.Port(), version, serverVersion, nullptr);
}

// Polls until done() holds or the deadline passes; false on a negative poll or timeout.
inline bool PollUntil(IConfManager& manager, const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // done() is checked before any poll, so a condition that already holds returns true without
    // touching the socket.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // When a poll fails, done() is checked once more, so an event delivered just before the
        // failure still counts.
        if (manager.PollRecv() < 0)
            return done();
    }
    return true;
}

// A manager that has entered a room of the server.
struct Member {
    // Each Member owns its own manager, so several members can join the same server in one test.
    std::unique_ptr<CConfManager> manager = std::make_unique<CConfManager>();
    RecordingNotify notify;
    WORD id = 0;

    // Sinks first, so the members announced during login are seen too.
    int Enter(CConfServer& server, const char* user, const char* password, DWORD room = 1)
    {
        manager->SetNotify(&notify);
        manager->GetUserManager()->SetNotify(&notify);
        // -100 marks a connect failure; otherwise the LoginConf result is returned.
        if (Connect(*manager, server) < 0)
            return -100;
        // The password is sent as its MD5 hex digest, not in plain text.
        const std::string digest = Md5Hex(password);
        const int result = manager->LoginConf(room, user, digest.c_str(), 0);
        // The id is read whatever LoginConf returned, so after a failed login it holds whatever
        // GetConfInfo reports.
        id = manager->GetConfInfo()->wUserID;
        return result;
    }
    bool Poll(const std::function<bool()>& done, int timeoutMs = 5000) { return PollUntil(*manager, done, timeoutMs); }
    bool PollFor(const std::string& event, int timeoutMs = 5000)
    {
        // Passes when a recorded line equals event exactly, for example "lock 1".
        return Poll([&] { return notify.Has(event); }, timeoutMs);
    }
};

}  // namespace conftest
