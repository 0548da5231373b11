#pragma once
// What the member-list tests share: a user as a click or a right click on a member's row
// sees it, the shown menu as a short text, and a click on one of its items.

#include <QString>

#include "platform/WinTypes.h"

class CUserListBox;
class QMenu;

namespace userlisttest {

// A left click, a right click on the member's row (false: he has no row).
bool LeftClick(CUserListBox& list, WORD userId);
bool RightClick(CUserListBox& list, WORD userId);
// The menu's items in order: the id, "-" when grayed, "*" when checked; "|" for a
// separator, "[" and "]" around a submenu. Empty without a menu.
QString Describe(const QMenu* menu);
// Moves the mouse onto the item and clicks it, opening its submenu first; false when the
// menu holds no such item.
bool ClickItem(QMenu* menu, UINT id);

}  // namespace userlisttest
