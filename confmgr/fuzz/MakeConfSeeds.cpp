// Writes the seeds of the conference manager's fuzz targets: well-formed server
// messages of every kind the manager reads, so the fuzzer starts deep in each handler.
// Usage: make_conf_seeds <confmgr/fuzz/corpus>

#include <cstring>
#include <string>
#include <vector>

#include "common/testing/FuzzInput.h"
#include "confmgr/ConfProtocol.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the record by value and fills its head. wDataLen counts the record past the header plus
// extra, the bytes the caller appends after it. For example, NewUsers with two members passes
// extra = 2 × sizeof(ST_USER_INFO).
template <class T>
Bytes Record(T record, WORD cmdId, std::size_t extra = 0, WORD result = 0)
{
    record.head.nVersion = QUVELAN_CMD_VERSION;
    record.head.wCmdID = cmdId;
    record.head.wResult = result;
    // The cast to WORD keeps only the low 16 bits of a larger length.
    record.head.wDataLen = static_cast<WORD>(sizeof(T) - sizeof(ST_CONF_HEAD) + extra);
    Bytes out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The prefix holds the bytes the fuzz targets read before any chunk: the own-id byte for the
// dispatch target, or the scenario and login-flag bytes for the session target. Each message is
// then added with PutChunk, so the target's Chunk() returns it whole.
Bytes Chunks(Bytes prefix, std::initializer_list<Bytes> messages)
{
    for (const auto& m : messages)
        qv::fuzz::PutChunk(prefix, m);
    return prefix;
}

ST_USER_INFO User(WORD id, const char* name, BYTE type = 1)
{
    ST_USER_INFO user{};
    user.wUserID = id;
    // The record is zeroed and strncpy stops one byte short, so the name always keeps a
    // terminator.
    std::strncpy(user.szUserName, name, sizeof(user.szUserName) - 1);
    user.bUserType = type;
    user.bHasAudio = 1;
    user.bHasVideo = 1;
    return user;
}

// The count field matches the number of records appended. The login seed sends one list with last
// false and then one with last true.
Bytes NewUsers(std::initializer_list<ST_USER_INFO> users, bool last)
{
    ST_NOTIFY_NEW_USER head{};
    head.wCount = static_cast<WORD>(users.size());
    head.bLast = last ? 1 : 0;
    Bytes out = Record(head, NOTIFY_NEW_USER, users.size() * sizeof(ST_USER_INFO));
    for (const auto& u : users) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&u);
        out.insert(out.end(), p, p + sizeof(u));
    }
    return out;
}

// Relayed data from member 2, with the body length in both wLength and the head's data length.
Bytes Transmit(WORD kind, const Bytes& body)
{
    ST_NOTIFY_TRANSMIT_DATA msg{};
    msg.wToUserID = 0;
    msg.wFromUserID = 2;
    msg.wKind = kind;
    msg.wLength = static_cast<WORD>(body.size());
    return Join({Record(msg, NOTIFY_TRANSMIT_DATA, body.size()), body});
}

Bytes ConfData(WORD offset, const Bytes& body)
{
    ST_RESPONSE_GET_CONF_PRIVATEDATA msg{};
    msg.wOffset = offset;
    msg.wGetSize = static_cast<WORD>(body.size());
    return Join({Record(msg, RESPONSE_GET_CONF_PRIVATEDATA, body.size()), body});
}

Bytes UserData(WORD user, WORD offset, const Bytes& body)
{
    ST_RESPONSE_GET_USER_PRIVATEDATA msg{};
    msg.wUserID = user;
    msg.wOffset = offset;
    msg.wGetSize = static_cast<WORD>(body.size());
    return Join({Record(msg, RESPONSE_GET_USER_PRIVATEDATA, body.size()), body});
}

// One message of every kind the room sends, about member 2 and about ourselves (1).
std::vector<Bytes> RoomEvents()
{
    ST_NOTIFY_UPDATE_DEVICE_INFO device{};
    device.wUserID = 2;
    device.bHasAudio = device.bHasVideo = device.bVideoDevicesCount = 1;
    ST_NOTIFY_LEADING_STATUS leading{};
    leading.wUserID = 1;
    leading.bStatus = 1;
    ST_NOTIFY_USER_TYPE type{};
    type.wUserID = 1;
    type.bUserType = 0;
    ST_NOTIFY_LOCK_CONF lock{};
    lock.bLockState = 1;
    ST_NOTIFY_USER_LEAVE leave{};
    leave.wUserID = 3;
    leave.bReason = 2;
    ST_NOTIFY_BROADCAST_VIDEO broadcast{};
    broadcast.wUserID = 2;
    broadcast.bVideoState = 1;
    ST_NOTIFY_SPEEK_STATUS speek{};
    speek.wUserID = 2;
    speek.bStatus = 1;
    ST_NOTIFY_CONF_MODE mode{};
    mode.bConfMode = 2;
    ST_RESPONSE_RECV_VIDEO recv{};
    recv.wUserID = 2;
    ST_CONF_HEAD bare{};
    ST_RESPONSE_KICK_USER kick{};
    kick.wUserID = 1;
    kick.wLeftTime = 30;
    std::strcpy(kick.szReason, "bye");
    // A record with only a head, so Record can set .head on messages that have no body.
    struct Head {
        ST_CONF_HEAD head;
    };
    return {
        NewUsers({User(2, "bob"), User(3, "carol", 2)}, true),
        Record(device, NOTIFY_UPDATE_DEVICE_INFO),
        Record(leading, NOTIFY_LEADING_STATUS),
        Record(type, NOTIFY_USER_TYPE),
        Record(lock, NOTIFY_LOCK_CONF),
        Transmit(TD_LAYOUT_STATE, Bytes(40, 0x11)),
        Transmit(7, Bytes{1, 2, 3}),
        Record(broadcast, NOTIFY_BROADCAST_VIDEO),
        Record(speek, NOTIFY_SPEEK_STATUS),
        Record(mode, NOTIFY_CONF_MODE),
        Record(recv, RESPONSE_RECV_VIDEO),
        Record(Head{bare}, RESPONSE_OBTAIN_CHAIR),
        Record(Head{bare}, RESPONSE_KEEP_ALIVE),
        ConfData(270, Bytes{1, 0}),
        ConfData(2040, Bytes(8, 0x22)),
        UserData(2, 0, Bytes(32, 0x33)),
        UserData(2, 30, Bytes(4, 0x44)),
        Record(leave, NOTIFY_USER_LEAVE),
        Record(kick, RESPONSE_KICK_USER),
    };
}

// Appends servers address records after the version answer, with ports 8000, 8001, … and bCount
// set to match.
Bytes VersionAnswer(int servers)
{
    ST_RESPONSE_VERSION answer{};
    std::strcpy(answer.szVersion, "1.0.0.1");
    answer.bCount = static_cast<BYTE>(servers);
    Bytes out = Record(answer, RESPONSE_VERSION, servers * sizeof(ST_SERVER_ADDR));
    for (int i = 0; i < servers; ++i) {
        ST_SERVER_ADDR addr{};
        std::strcpy(addr.szHost, "127.0.0.1");
        addr.wPort = static_cast<WORD>(8000 + i);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&addr);
        out.insert(out.end(), p, p + sizeof(addr));
    }
    return out;
}

// Rooms are numbered first through first + count − 1. The two-packet seed splits four rooms into 2
// + 2, with the total set to 4 in both and last set only on the second.
Bytes ListAnswer(int first, int count, int total, bool last)
{
    ST_RESPONSE_CONF_LIST head{};
    head.wCount = static_cast<WORD>(count);
    head.wTotal = static_cast<WORD>(total);
    head.bLast = last ? 1 : 0;
    Bytes out = Record(head, RESPONSE_CONF_LIST, count * sizeof(ST_CONF_LIST_ITEM));
    for (int i = 0; i < count; ++i) {
        ST_CONF_LIST_ITEM item{};
        item.ConfID = static_cast<DWORD>(first + i);
        std::snprintf(item.szConfName, sizeof(item.szConfName), "Room %d", first + i);
        item.wMaxUser = 16;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&item);
        out.insert(out.end(), p, p + sizeof(item));
    }
    return out;
}

Bytes UpdateAnswer(int count)
{
    ST_RESPONSE_GET_UPDATE_SERVER_ADDR head{};
    head.bCount = static_cast<BYTE>(count);
    Bytes out = Record(head, RESPONSE_GET_UPDATE_SERVER_ADDR, count * sizeof(ST_UPDATE_SERVER_ADDR));
    for (int i = 0; i < count; ++i) {
        ST_UPDATE_SERVER_ADDR entry{};
        entry.bUpgrade = 1;
        std::strcpy(entry.szFileServerIP, "127.0.0.1");
        entry.wFileServerPort = 8874;
        const auto* p = reinterpret_cast<const std::uint8_t*>(&entry);
        out.insert(out.end(), p, p + sizeof(entry));
    }
    return out;
}

// The own id is 1, the same id the login seed's member list gives alice.
Bytes RoomInfo()
{
    ST_RESPONSE_CONFERENCE_INFO msg{};
    msg.info.dwConfeID = 1;
    std::strcpy(msg.info.szConfName, "Room 1");
    msg.info.wUserID = 1;
    msg.info.bUserType = 1;
    std::strcpy(msg.info.szAVServerIP, "127.0.0.1");
    std::strcpy(msg.info.szMediaServerIP, "127.0.0.1");
    return Record(msg, RESPONSE_CONFERENCE_INFO);
}

}  // namespace

int main(int argc, char** argv)
{
    // Exits with 2 unless exactly one directory argument is given.
    if (argc != 2)
        return 2;
    const std::filesystem::path root = argv[1];
    using qv::fuzz::WriteSeed;

    // Dispatch: one seed per event (own id 1), and the whole room's life in one.
    const auto events = RoomEvents();
    // Begins with own id 1, and every event is appended as a chunk, so this one seed replays the
    // whole list in order.
    Bytes all{1};
    for (std::size_t i = 0; i < events.size(); ++i) {
        WriteSeed(root / "conf_dispatch", "event-" + std::to_string(i), Chunks(Bytes{1}, {events[i]}));
        qv::fuzz::PutChunk(all, events[i]);
    }
    WriteSeed(root / "conf_dispatch", "room-life", all);

    // Session: scenario byte, login flag, then the server's frames in order.
    const auto dir = root / "conf_session";
    // Scenario 0 only connects. The two events after the version answer are then left for polling.
    WriteSeed(dir, "connect", Chunks(Bytes{0, 0}, {VersionAnswer(2), events[0], events[4]}));
    WriteSeed(dir, "update", Chunks(Bytes{1, 0}, {VersionAnswer(0), UpdateAnswer(2)}));
    WriteSeed(dir, "list-one-packet", Chunks(Bytes{2, 0}, {VersionAnswer(1), ListAnswer(1, 3, 3, true)}));
    WriteSeed(dir, "list-two-packets",
              Chunks(Bytes{2, 0}, {VersionAnswer(1), ListAnswer(1, 2, 4, false), ListAnswer(3, 2, 4, true)}));
    ST_RESPONSE_KICK_LEFT_TIME left{};
    left.wLeftTime = 60;
    struct Head {
        ST_CONF_HEAD head;
    };
    // The login reply and room info, then a member list without the last flag, a lock event in
    // between, the rest of the members with the flag set, and then the layout data and the
    // speaking status.
    WriteSeed(dir, "login",
              Chunks(Bytes{3, 0}, {VersionAnswer(1), Record(Head{}, RESPONSE_LOGIN_CONF), RoomInfo(),
                                   NewUsers({User(1, "alice")}, false), events[4],
                                   NewUsers({User(2, "bob"), User(3, "carol")}, true), events[5], events[8]}));
    // Login flag 1. The login answer carries LOGIN_RESULT_KICKED, and a 60-second left time
    // follows, which the session target reads through GetKickLeftTime.
    WriteSeed(dir, "login-kicked",
              Chunks(Bytes{3, 1}, {VersionAnswer(1), Record(Head{}, RESPONSE_LOGIN_CONF, 0, LOGIN_RESULT_KICKED),
                                   Record(left, RESPONSE_KICK_LEFT_TIME)}));
    return 0;
}
