/*
 * Draws a tab from one of two skin pictures, picked by the selected flag, and a black caption over
 * it. Select and Deselect only flip the flag and schedule a paint; the pictures are loaded again
 * at every paint.
 */
#include "common/ui/TabButton.h"

#include <QPainter>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

CTabButton::CTabButton(QWidget* parent) : QAbstractButton(parent) {}

void CTabButton::SetBitmaps(int selectedId, int normalId)
{
    m_selectedId = selectedId;
    m_normalId = normalId;
    update();
}

void CTabButton::Select()
{
    m_selected = true;
    update();
}

void CTabButton::Deselect()
{
    m_selected = false;
    update();
}

void CTabButton::SetText(const char* text)
{
    setText(text ? QString::fromUtf8(text) : QString());
}

QRect CTabButton::CaptionRect() const
{
    // A normal tab's caption is pushed 2 px down, and a selected one uses the whole button.
    return m_selected ? rect() : rect().adjusted(0, 2, 0, 0);
}

UINT CTabButton::CaptionFormat() const
{
    return m_multiLine ? DT_CENTER | DT_WORDBREAK : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
}

void CTabButton::paintEvent(QPaintEvent*)
{
    // Until both ids are set, nothing is drawn at all, not even the caption.
    if (m_selectedId == -1 || m_normalId == -1)
        return;
    QPainter g(this);
    const QImage pic = LoadSkinBitmap(m_selected ? m_selectedId : m_normalId);
    if (!pic.isNull())
        g.drawImage(QPoint(0, 0), pic);
    g.setFont(g_fontUI);
    g.setPen(Qt::black);
    DrawTextRef(g, CaptionRect(), text(), CaptionFormat());
}
