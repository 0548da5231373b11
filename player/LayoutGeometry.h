#pragma once
// Where the video area's windows go in each of the twelve layout modes: the letterbox
// margins that keep the recorded area's aspect, the main rectangle, the lower part of a
// split main area, the sixteen small cells and the left strip. The modes' grids are the
// client's (CLayoutGrid); the player adds its letterbox, strip and recorded splits.
// Qt-free arithmetic.

#include <array>

#include "common/LayoutGrid.h"
#include "platform/WinTypes.h"

using PlayerRect = GridRect;

class CLayoutGeometry {
public:
    static constexpr int kStripWidth = 205;
    static constexpr int kModes = CLayoutGrid::kLayouts;

    // Chat-record panel placements of format 6.
    enum ChatPlacement { kChatNone = 0, kChatNeverSplit = 1, kChatInStrip = 2, kChatBelowMain = 3 };

    struct Input {
        int clientWidth = 0, clientHeight = 0;
        int areaWidth = 0, areaHeight = 0;  // the recorded display area
        BYTE content = 2;                   // main-area content
        int format = 1;                     // layout-state format version
        BYTE splitFlag = 0;
        int chatPlacement = kChatNone;
    };

    // False for a mode above 11 (nothing is computed).
    bool Compute(int mode, const Input& in);
    // The margins alone; a zero area size keeps no aspect (margins 0).
    void ComputeMargins(const Input& in);

    int mX = 0, mY = 0, L = 0;
    PlayerRect main, secondary, strip;
    std::array<PlayerRect, 16> cells{};
    BYTE content = 2;             // mode 7 turns member video into the shared screen
    int windows = 0;              // the mode's window count (the split's n)
    bool splitForScreen = false;  // formats 2 and 4: the screen host takes the secondary rectangle
    bool chatShown = false;       // format 6: the chat-record panel takes the secondary rectangle

private:
    void Split(const Input& in, int a, int n);
};
