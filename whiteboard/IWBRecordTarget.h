#pragma once
// What applying whiteboard records does to the frame's views. Implemented by the frame
// (and by the Qt-free board model); called on the UI thread from CWBRecords::ApplyRecords.
// A record that names an unknown view is the target's to ignore.

#include "whiteboard/WBOpenView.h"

class IWBRecordTarget {
public:
    virtual ~IWBRecordTarget() = default;
    // Operations 1 to 5 of the canvas for the view.
    virtual void OnViewData(DWORD viewId, const BYTE* op, WORD n) = 0;
    // A checked open-view record (page size positive, pictures at most pages).
    virtual void OnOpenView(const WBOpenView& view) = 0;
    virtual void OnCloseView(DWORD viewId) = 0;
    virtual void OnSelectView(DWORD viewId) = 0;
    // A zoom that differs from the current one (denominator nonzero).
    virtual void OnZoom(WORD numerator, WORD denominator) = 0;
    // Returns whether the view took the page.
    virtual bool OnPage(DWORD viewId, WORD page) = 0;
    // The 19-byte pointer operation of the view.
    virtual void OnPointer(DWORD viewId, const BYTE* op) = 0;
};
