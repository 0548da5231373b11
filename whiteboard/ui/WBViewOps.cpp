// The canvas window's shared half: received operations, the remote pointer marker and
// the pointer timer.
#include "whiteboard/ui/PointerMarker.h"
#include "whiteboard/ui/WBView.h"

void CWBView::ProcessMovePage(const BYTE* data, int size)
{
    if (!data || size <= 0)
        return;
    m_model.ProcessMovePage(data, static_cast<std::size_t>(size));
}

void CWBView::ShowRemotePointer(const BYTE* data, int size)
{
    if (!data || size <= 0 || !m_marker)
        return;
    // RemotePointer yields a position only when the data holds one; otherwise the marker stays
    // where it was.
    if (const auto at = m_model.RemotePointer(data, static_cast<std::size_t>(size)))
        m_marker->MoveTo(*at);
}

QWidget* CWBView::PointerMarker() const
{
    return m_marker;
}

void CWBView::SetPointerSync(bool on)
{
    // The marker is hidden whether sync turns on or off; it reappears only when a pointer
    // operation moves it.
    if (m_marker)
        m_marker->hide();
    if (on) {
        m_pointerTimer.start(kPointerTimerMs, this);
    } else {
        m_pointerTimer.stop();
    }
}

void CWBView::PointerTick()
{
    // The model's pointer step runs only while this canvas is visible.
    if (isVisible())
        m_model.PointerTick();
}
