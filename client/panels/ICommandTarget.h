#pragma once
// Where a panel's menus and buttons send the commands they do not carry out themselves:
// the main dialog. Called on the UI thread.

#include "platform/WinTypes.h"

class ICommandTarget {
public:
    // code: the notification code (0 from a menu, 1 from an accelerator or a posted command).
    virtual void OnCommand(UINT id, UINT code) = 0;

protected:
    ~ICommandTarget() = default;
};
