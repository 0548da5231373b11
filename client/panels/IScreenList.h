#pragma once
// The screens windows are placed on, the primary screen first, each with its whole
// rectangle and its work area (without panels and docks). The program reads Qt's screens;
// tests give a fixed list. UI thread only.

#include <QRect>
#include <vector>

struct ScreenArea {
    QRect geometry;
    QRect workArea;
};

class IScreenList {
public:
    virtual std::vector<ScreenArea> Screens() const = 0;

protected:
    ~IScreenList() = default;
};
