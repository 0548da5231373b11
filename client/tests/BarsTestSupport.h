#pragma once
// What the information bar, full-screen bar, second monitor, layout chooser and pop-up
// tests share: a fixed list of screens, a command target that records what reaches it,
// and the manual clock every timer set follows while a ManualTimers lives.

#include <QKeyEvent>
#include <QWidget>
#include <utility>
#include <vector>

#include "client/panels/ICommandTarget.h"
#include "client/panels/IScreenList.h"
#include "platform/Clock.h"

namespace barstest {

class FixedScreens final : public IScreenList {
public:
    FixedScreens() = default;
    explicit FixedScreens(std::vector<ScreenArea> screens) : list(std::move(screens)) {}
    std::vector<ScreenArea> Screens() const override { return list; }
    // A screen of w x h at (x, y) whose work area leaves a 40-pixel panel at the bottom.
    static ScreenArea At(int x, int y, int w, int h) { return {QRect(x, y, w, h), QRect(x, y, w, h - 40)}; }
    std::vector<ScreenArea> list;
};

class RecordingTarget final : public ICommandTarget {
public:
    void OnCommand(UINT id, UINT code) override { commands.emplace_back(id, code); }
    std::vector<std::pair<UINT, UINT>> commands;
};

// Timer sets run on the clock for as long as this lives.
class ManualTimers {
public:
    explicit ManualTimers(std::uint32_t start = 0);
    ~ManualTimers();
    void Advance(std::uint32_t ms);
    qv::ManualClock& Clock() { return m_clock; }

private:
    qv::ManualClock m_clock;
};

// A key press sent to the widget with the keyboard focus inside window (or to window).
void PressKey(QWidget* window, int key);

}  // namespace barstest
