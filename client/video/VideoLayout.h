#pragma once
// The twelve video-area layouts as geometry: from the main dialog's client rectangle, its
// margins and a few fields of the layout state, every panel and video rectangle. Nothing
// is moved here; the main dialog moves its windows into what these return. Pure functions.

#include <array>

#include "client/video/LayoutState.h"

struct LayoutRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
    LONG Width() const { return right - left; }
    LONG Height() const { return bottom - top; }
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutInput {
    LayoutRect client;
    // Margins: control strip, status bar, audio panel, left column, chat panel.
    WORD top = 81, status = 26, audio = 42, left = 205, chat = 210;
    BYTE mainDisplay = kShowVideo;
    bool chatHidden = false;
    // Training layout: members shown in windows 0 and 1 after compaction (0..2).
    int trainingMembers = 0;
};

constexpr int kLayoutVideoRects = 16;

struct LayoutGeometry {
    BYTE layoutId = 0;
    BYTE mainDisplay = kShowVideo;  // the training layout never shows video there
    WORD videoWidth = 0, videoHeight = 0;
    LayoutRect control, side, status, chat, audio, main;
    std::array<LayoutRect, kLayoutVideoRects> video{};
    bool chatShown = false;
    bool operator==(const LayoutGeometry&) const = default;
};

class CVideoLayout {
public:
    // The function of the layout id; ids above 11 give the five-window layout.
    static LayoutGeometry Compute(BYTE layoutId, const LayoutInput& in);

    static LayoutGeometry Layout1(const LayoutInput& in);             // id 0
    static LayoutGeometry Layout4(const LayoutInput& in);             // id 1
    static LayoutGeometry Layout5(const LayoutInput& in);             // id 2
    static LayoutGeometry Layout6(const LayoutInput& in);             // id 3
    static LayoutGeometry Layout8(const LayoutInput& in);             // id 4
    static LayoutGeometry Layout10(const LayoutInput& in);            // id 5
    static LayoutGeometry Layout13(const LayoutInput& in);            // id 6
    static LayoutGeometry LayoutTrainingRoom(const LayoutInput& in);  // id 7
    static LayoutGeometry Layout9(const LayoutInput& in);             // id 8
    static LayoutGeometry Layout16(const LayoutInput& in);            // id 9
    static LayoutGeometry Layout1Plus3(const LayoutInput& in);        // id 10
    static LayoutGeometry Layout2(const LayoutInput& in);             // id 11

    // Training layout's compaction over the windows' media ids: the swaps (a, b), in
    // order, that bring the first two shown members into windows 0 and 1.
    struct Swap {
        int a, b;
    };
    static std::array<Swap, 2> TrainingSwaps(const std::array<WORD, kLayoutSlots>& shown, int* swapCount, int* members);
};
