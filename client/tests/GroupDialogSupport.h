#pragma once
// What the private chat group dialog tests share: a member table of our own on which the
// dialogs' calls are written down, and acting on a dialog the chair's command opened.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/panels/IPCGroupHost.h"
#include "client/tests/CommandTestSupport.h"

namespace grouptest {

class FakeGroupHost final : public IPCGroupHost {
public:
    // Appends a member (user id, name, group).
    void Add(WORD userId, const std::string& name, DWORD group = 0);
    void SetGroup(WORD userId, DWORD group);

    std::vector<ST_USER_INFO> Members() override { return members; }
    WORD OwnUserId() override { return own; }
    DWORD NewGroupID() override { return ++made; }
    void JoinPrivateGroup(WORD userId, DWORD groupId) override { joins.push_back({userId, groupId}); }
    void DismissPrivateGroup(DWORD groupId) override { dismissed.push_back(groupId); }
    void SendGroupLeave(WORD userId) override { leaves.push_back(userId); }

    std::vector<ST_USER_INFO> members;
    WORD own = 0;
    DWORD made = 0x10000;
    std::vector<std::pair<WORD, DWORD>> joins;
    std::vector<DWORD> dismissed;
    std::vector<WORD> leaves;
};

// Once a dialog of this kind shows, checks that it is modal and runs act on it.
template <typename Dialog>
void WhenGroupDialogShown(std::function<void(Dialog*)> act)
{
    cmdtest::WhenShown<Dialog>([act = std::move(act)](Dialog* dialog) {
        EXPECT_TRUE(dialog->isModal());
        act(dialog);
    });
}

}  // namespace grouptest
