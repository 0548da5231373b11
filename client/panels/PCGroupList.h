#pragma once
// The member lists of the private chat group dialogs: one full-width column of member
// names, each row with a check box and the member's user id behind it.

#include <QTreeWidget>
#include <vector>

#include "confmgr/ConfProtocol.h"

class CPCGroupList : public QTreeWidget {
    Q_OBJECT
public:
    explicit CPCGroupList(QWidget* parent = nullptr);

    // One unticked row with the member's name.
    void AddMember(const ST_USER_INFO& user);
    // The user ids of the ticked rows, top to bottom.
    std::vector<WORD> CheckedUsers() const;
    // The user ids of all rows, top to bottom.
    std::vector<WORD> Users() const;
    // Ticks or unticks the member's row; false when he has none.
    bool SetChecked(WORD userId, bool checked);
    void SetHeaderText(const QString& text);
};
