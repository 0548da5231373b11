#pragma once
// The camera pan/tilt/zoom pad (dialog 228): a 20-pixel strip at the bottom of a video
// window whose buttons drive the shown camera; its close button has the owning window
// close the pad. UI thread only.

#include <QWidget>

#include "platform/WinTypes.h"

class Qdlgbase;

class CDlgCameraCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 228;
    static constexpr int kHeight = 20;
    // The commands the buttons send, in button order.
    enum Command : BYTE { kUp = 1, kDown = 2, kLeft = 3, kRight = 4, kZoomIn = 5, kZoomOut = 6 };

    explicit CDlgCameraCtrl(Qdlgbase* parent);
    void SetMediaID(WORD mediaId, Qdlgbase* window);
    WORD MediaID() const { return m_mediaId; }

private:
    Qdlgbase* m_window;
    WORD m_mediaId = 0;
};
