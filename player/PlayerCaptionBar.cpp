/*
 * Creates the caption bar's three skin buttons, each with a tip from the language table, and
 * re-emits their clicks as the bar's own signals. It paints the stretched band with the logo at
 * the left and the end picture at the right. Dragging the bar moves the whole window: the global
 * position stored on press is compared with each move and then replaced by it.
 */
#include "player/PlayerCaptionBar.h"

#include <QMouseEvent>
#include <QPainter>

#include "common/LangText.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"

namespace {

CSkinButton* MakeButton(QWidget* parent, int id, const char* tipKey)
{
    auto* button = new CSkinButton(false, parent);
    button->setProperty("controlId", id);
    const std::string tip = LoadLangString(tipKey);
    // The same text is passed as both tip arguments.
    button->SetTipText(tip.c_str(), tip.c_str());
    return button;
}

}  // namespace

CPlayerCaptionBar::CPlayerCaptionBar(QWidget* parent)
    : QWidget(parent),
      m_minimise(MakeButton(this, 1038, "IDS_MIN")),
      m_maximise(MakeButton(this, 1039, "IDS_MAXX")),
      m_close(MakeButton(this, 1040, "IDS_CLOSING")),
      m_band(LoadSkinBitmap(502)),
      m_logo(QString::fromStdString(g_strAppDir + "Skins/QPlayerLogo.png")),
      m_right(LoadSkinBitmap(504))
{
    setProperty("dialogId", kDialogId);
    m_minimise->SetBitmaps(205, 207, 206, 0);
    // The maximise button takes three more picture ids than the other two buttons.
    m_maximise->SetBitmaps(211, 213, 212, 0, 208, 210, 209);
    m_close->SetBitmaps(214, 216, 215, 0);
    connect(m_minimise, &QAbstractButton::clicked, this, &CPlayerCaptionBar::MinimiseClicked);
    connect(m_maximise, &QAbstractButton::clicked, this, &CPlayerCaptionBar::MaximiseClicked);
    connect(m_close, &QAbstractButton::clicked, this, &CPlayerCaptionBar::CloseClicked);
}

void CPlayerCaptionBar::resizeEvent(QResizeEvent*)
{
    const int cx = width();
    // Each button is 22 by 19 pixels, placed at 22-pixel steps in from the right edge.
    m_close->setGeometry(cx - 25, 2, 22, 19);
    m_maximise->setGeometry(cx - 47, 2, 22, 19);
    m_minimise->setGeometry(cx - 69, 2, 22, 19);
    update();
}

void CPlayerCaptionBar::paintEvent(QPaintEvent*)
{
    // If any of the three pictures failed to load, nothing is painted.
    if (m_band.isNull() || m_logo.isNull() || m_right.isNull())
        return;
    QPainter painter(this);
    // The band is stretched across the full width at its own height.
    painter.drawImage(QRect(0, 0, width(), m_band.height()), m_band);
    painter.drawImage(0, 0, m_logo);
    painter.drawImage(width() - m_right.width(), 0, m_right);
}

void CPlayerCaptionBar::mousePressEvent(QMouseEvent* event)
{
    m_anchor = event->globalPosition().toPoint();
}

void CPlayerCaptionBar::mouseMoveEvent(QMouseEvent* event)
{
    // Only a left-button drag moves the window, and never in full screen.
    if (!(event->buttons() & Qt::LeftButton) || window()->isFullScreen())
        return;
    const QPoint now = event->globalPosition().toPoint();
    // Moves by the distance since the last event, then takes the new point as the anchor, so each
    // event moves only by its own step.
    window()->move(window()->pos() + now - m_anchor);
    m_anchor = now;
}
