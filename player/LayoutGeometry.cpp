#include "player/LayoutGeometry.h"

#include <algorithm>

void CLayoutGeometry::ComputeMargins(const Input& in)
{
    const int w = in.clientWidth - kStripWidth;
    const int h = in.clientHeight;
    const long long aw = in.areaWidth, ah = in.areaHeight;
    mX = mY = 0;
    if (aw > 0 && ah > 0 && w > 0 && h > 0) {
        if (ah * w < aw * h)
            mY = static_cast<int>((h - ah * w / aw) / 2);
        else
            mX = static_cast<int>((w - aw * h / ah) / 2);
    }
    L = kStripWidth;
    strip = {mX, mY, mX + kStripWidth, h - mY};
}

PlayerRect CLayoutGeometry::Unit(int x, int y, int span) const
{
    return {m_gx + x * m_a, m_gy + y * m_b, m_gx + (x + span) * m_a, m_gy + (y + span) * m_b};
}

bool CLayoutGeometry::Compute(int mode, const Input& in)
{
    static constexpr int kGrid[kModes] = {1, 2, 4, 3, 4, 4, 4, 1, 3, 4, 3, 1};
    static constexpr int kWindows[kModes] = {1, 4, 5, 6, 8, 10, 13, 3, 9, 16, 4, 2};
    if (mode < 0 || mode >= kModes)
        return false;
    main = secondary = strip = PlayerRect{};
    cells.fill(PlayerRect{});
    splitForScreen = chatShown = false;
    content = in.content;
    windows = kWindows[mode];
    ComputeMargins(in);
    const int n = kGrid[mode];
    m_gx = L + mX;
    m_gy = mY;
    m_a = (in.clientWidth - 2 * mX - L) / n;
    m_b = (in.clientHeight - 2 * mY) / n;
    const int bottom = in.clientHeight - mY;
    int splitN = 4;
    switch (mode) {
    case 0:
        main = Unit(0, 0);
        break;
    case 1:
        main = Unit(0, 0);
        cells[0] = Unit(1, 0);
        cells[1] = Unit(0, 1);
        cells[2] = Unit(1, 1);
        break;
    case 2:
        main = Unit(0, 0, 3);
        main.bottom = bottom;
        for (int y = 0; y < 4; ++y)
            cells[y] = Unit(3, y);
        break;
    case 3:
        main = Unit(0, 0, 2);
        for (int y = 0; y < 3; ++y)
            cells[y] = Unit(2, y);
        cells[3] = Unit(1, 2);
        cells[4] = Unit(0, 2);
        break;
    case 4:
        main = Unit(0, 0, 3);
        for (int y = 0; y < 4; ++y)
            cells[y] = Unit(3, y);
        cells[4] = Unit(2, 3);
        cells[5] = Unit(1, 3);
        cells[6] = Unit(0, 3);
        break;
    case 5:
        main = Unit(0, 1, 2);
        cells[0] = Unit(2, 1, 2);
        for (int x = 0; x < 4; ++x) {
            cells[1 + x] = Unit(x, 0);
            cells[5 + x] = Unit(x, 3);
        }
        break;
    case 6:
        main = Unit(1, 1, 2);
        for (int x = 0; x < 4; ++x) {
            cells[x] = Unit(x, 0);
            cells[8 + x] = Unit(x, 3);
        }
        cells[4] = Unit(0, 1);
        cells[5] = Unit(0, 2);
        cells[6] = Unit(3, 1);
        cells[7] = Unit(3, 2);
        break;
    case 7:
        if (content == 2)
            content = 4;
        main = Unit(0, 0);
        // The two cells are fixed in height: on a low strip they end with it.
        cells[0] = {mX, mY, mX + kStripWidth, std::min(mY + 153, bottom)};
        cells[1] = {mX, cells[0].bottom, mX + kStripWidth, std::min(mY + 306, bottom)};
        strip = {mX, cells[1].bottom, mX + kStripWidth, bottom};
        break;
    case 8:
        main = Unit(0, 0);
        cells[0] = Unit(1, 0);
        cells[1] = Unit(2, 0);
        for (int x = 0; x < 3; ++x) {
            cells[2 + x] = Unit(x, 1);
            cells[5 + x] = Unit(x, 2);
        }
        break;
    case 9:
        main = Unit(0, 0);
        for (int x = 1; x < 4; ++x)
            cells[x - 1] = Unit(x, 0);
        for (int y = 1; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                cells[3 + (y - 1) * 4 + x] = Unit(x, y);
        for (int k = 11; k < 15; ++k)
            cells[k].bottom = bottom;
        break;
    case 10:
        main = Unit(0, 0, 2);
        main.bottom = bottom;
        for (int y = 0; y < 3; ++y)
            cells[y] = Unit(2, y);
        splitN = 3;
        break;
    case 11: {
        const int a = (in.clientWidth - 2 * mX - L) / 2;
        const int b = in.clientHeight - 2 * mY;
        int w = a, h = b, dx = 0, dy = 0;
        if (3 * a < 4 * b) {
            h = 3 * a / 4;
            dy = (b - h) / 2;
        } else if (3 * a > 4 * b) {
            w = 4 * b / 3;
            dx = (a - w) / 2;
        }
        main = {m_gx + dx, m_gy + dy, m_gx + dx + w, m_gy + dy + h};
        cells[0] = {main.right, main.top, main.right + w, main.bottom};
        break;
    }
    }
    Split(in, 1, splitN);
    // A window narrower than the strip cannot hold it; nothing may reach past the client area.
    for (PlayerRect* r : {&main, &secondary, &strip})
        ClipToClient(*r, in);
    for (PlayerRect& r : cells)
        ClipToClient(r, in);
    return true;
}

void CLayoutGeometry::ClipToClient(PlayerRect& r, const Input& in)
{
    const int w = std::max(in.clientWidth, 0), h = std::max(in.clientHeight, 0);
    r.left = std::clamp(r.left, 0, w);
    r.right = std::clamp(r.right, 0, w);
    r.top = std::clamp(r.top, 0, h);
    r.bottom = std::clamp(r.bottom, 0, h);
}

void CLayoutGeometry::Split(const Input& in, int a, int n)
{
    const bool splitFlagSet = in.splitFlag == 1;
    const int bottom = in.clientHeight - mY;
    if (in.format == 2 || in.format == 4) {
        if (!splitFlagSet && (content == 2 || content == 8)) {
            // The lower part of the main area (n - a)/n of its height down.
            secondary = main;
            secondary.top = main.bottom = main.top + main.Height() * (n - a) / n;
            splitForScreen = true;
        }
        return;
    }
    if (in.format != 6)
        return;
    if (in.chatPlacement == kChatInStrip) {
        secondary = strip;
        secondary.top = strip.bottom = in.clientHeight / 2;
        chatShown = true;
    } else if (in.chatPlacement == kChatBelowMain) {
        // Modes 2 and 7 give the lowest quarter of the main area to the chat.
        main.bottom = main.top + 3 * main.Height() / 4;
        secondary = {main.left, main.bottom, main.right, bottom};
        chatShown = true;
    }
}
