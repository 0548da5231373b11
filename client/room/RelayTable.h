#pragma once
// Relayed data by table: each kind is registered once with its length rule, who may send
// it and its handler; a body reaches its handler only when it passes both. Features
// register their own kinds; nothing else has to change for a new one.
//
// Called on the UI thread only (inside the conference manager's poll). A handler may
// register or dispatch again.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "confmgr/ConfProtocol.h"

// Who may send a kind.
enum class RelaySender { Anyone, Chair, Presenter, ChairOrPresenter };

struct RelayedData {
    WORD target;
    WORD sender;
    WORD kind;
    const BYTE* data;  // never null when length > 0
    WORD length;
};

class CRelayTable {
public:
    using Handler = std::function<void(const RelayedData&)>;
    // The sender's member record, null when he is not in the room.
    using MemberLookup = std::function<const ST_USER_INFO*(WORD userId)>;

    explicit CRelayTable(MemberLookup lookup) : m_lookup(std::move(lookup)) {}

    // minLength..maxLength bytes (maxLength 0xFFFF: no upper bound). A second
    // registration of a kind replaces the first.
    void Register(WORD kind, WORD minLength, RelaySender from, Handler handler, WORD maxLength = 0xFFFF);
    bool IsRegistered(WORD kind) const { return m_entries.count(kind) != 0; }
    // A body of that kind (registered) from a sender the member list does not hold yet is
    // kept, the last one, rather than refused: a newcomer may get it before the list that
    // names its sender. OnMemberArrived hands it on once he is there, if he may send it.
    void WaitForSender(WORD kind);
    void OnMemberArrived(WORD userId);

    // Runs the kind's handler when the body and the sender pass; false when the kind is
    // unknown or the body was refused (logged).
    bool Dispatch(WORD target, WORD sender, WORD kind, const BYTE* data, WORD length) const;
    // Logs "<what> from <sender> refused", once per what and sender: a member who repeats
    // a refused message does not fill the log. For the features' own rules too.
    void Refuse(const std::string& what, WORD sender) const;

private:
    struct Entry {
        WORD minLength;
        WORD maxLength;
        RelaySender from;
        Handler handler;
        bool waitForSender = false;
    };
    struct Waiting {
        WORD target;
        WORD sender;
        std::vector<BYTE> body;
    };
    MemberLookup m_lookup;
    std::map<WORD, Entry> m_entries;
    mutable std::map<WORD, Waiting> m_waiting;  // by kind
    mutable std::set<std::pair<std::string, WORD>> m_refused;
};
