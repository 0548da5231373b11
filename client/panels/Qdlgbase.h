#pragma once
// A video window (dialog 109): shows one camera of one member (media id = user id +
// camera 0..3, 0 = empty) with the member's name as caption. The picture is drawn by the
// media engine's view of that camera once the rendering work provides one; until then
// the window paints its placeholder.

#include <string>

#include "client/panels/PanelWindow.h"

class IConfMediaControl;

class Qdlgbase : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 109;
    explicit Qdlgbase(QWidget* parent);

    void SetIndex(int index) { m_index = index; }
    int Index() const { return m_index; }
    void SetMemberID(WORD mediaId);
    WORD GetMemberID() const { return m_mediaId; }
    void SetRecvTag(DWORD tag) { m_recvTag = tag; }
    DWORD RecvTag() const { return m_recvTag; }
    void SetView(const std::string& caption, void* view);
    const std::string& Caption() const { return m_caption; }
    // Restarts reception of the shown camera through the main media control.
    void AttachVideo(IConfMediaControl* control);
    // Stops a per-window recording (the recorder comes with the recording work).
    void StopRecord() {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_index = 0;
    WORD m_mediaId = 0;
    DWORD m_recvTag = 0;
    std::string m_caption;
    void* m_pView = nullptr;
};
