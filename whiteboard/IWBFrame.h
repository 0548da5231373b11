#pragma once
// The whiteboard frame as the client drives it. UI thread only. GetHwnd gives the frame's
// widget; rectangles are in the parent's coordinates.

#include "whiteboard/WBTypes.h"

class QWidget;

class IWBFrame {
public:
    virtual QWidget* GetHwnd() = 0;
    virtual void GetWindowRect(WBRect* rect) = 0;
    virtual void MoveWindow(const WBRect* rect) = 0;
    virtual void ShowWindow(BOOL show) = 0;
    virtual void EnableDraw(BOOL enable) = 0;
    virtual void OnHookKey(int vk) = 0;
    virtual void SetPointerSync(BOOL on) = 0;

protected:
    virtual ~IWBFrame() = default;
};
