/*
 * Paints a side panel's light background and the skin band, stretched to the full width at its own
 * height. It also draws the title, looked up by its key on each paint.
 */
#include "player/PlayerPanel.h"

#include <QKeyEvent>
#include <QPainter>

#include "common/LangText.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"

CPlayerPanel::CPlayerPanel(int dialogId, std::string titleKey, QWidget* parent)
    : QWidget(parent), m_titleKey(std::move(titleKey)), m_band(LoadSkinBitmap(505))
{
    setProperty("dialogId", dialogId);
}

void CPlayerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(242, 244, 246));
    if (!m_band.isNull())
        painter.drawImage(QRect(0, 0, width(), m_band.height()), m_band);
    painter.setFont(g_fontUI);
    painter.drawText(QRect(0, 0, width(), 30), Qt::AlignCenter, QString::fromStdString(LoadLangString(m_titleKey)));
}

void CPlayerPanel::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter are swallowed: returning without the base handler leaves the event accepted,
    // so it does not pass to the parent.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QWidget::keyPressEvent(event);
}
