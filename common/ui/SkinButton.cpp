/*
 * Paints a skinned button from up to seven skin pictures chosen by state. SetBitmaps stores the
 * ids and LoadBitmaps fills the slots. CurrentState picks the state with its picture, text colour
 * and font, and paintEvent tiles that picture and draws the caption in CaptionRect with
 * CaptionFormat. Hover is followed through enter and leave events, not Qt's hover attribute. A
 * button built with shapeFromBitmap is held at the normal picture's size and masked by its alpha
 * after every resize.
 */
#include "common/ui/SkinButton.h"

#include <QPainter>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

CSkinButton::CSkinButton(bool shapeFromBitmap, QWidget* parent)
    : QAbstractButton(parent), m_shapeFromBitmap(shapeFromBitmap), m_captionFormat(DT_CENTER)
{
    m_colors[0] = GetSysColor(COLOR_BTNTEXT);
    m_colors[1] = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Hover and pressed captions both start in the button highlight colour until SetTextColors
    // changes them.
    m_colors[2] = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_colors[3] = GetSysColor(COLOR_GRAYTEXT);
    setAttribute(Qt::WA_Hover, false);
    // Tab focus only, so a click does not move the keyboard focus to the button.
    setFocusPolicy(Qt::TabFocus);
}

CSkinButton::~CSkinButton() = default;

void CSkinButton::SetBitmaps(int normal, int pressed, int hover, int disabled, int checkedNormal, int checkedPressed,
                             int checkedHover)
{
    const int ids[7] = {normal, pressed, hover, disabled, checkedNormal, checkedPressed, checkedHover};
    std::copy(ids, ids + 7, m_ids);
    LoadBitmaps();
    // A button without a normal picture keeps its current size.
    if (!m_pics[PicNormal].isNull())
        resize(m_pics[PicNormal].size());
    update();
}

void CSkinButton::LoadBitmaps()
{
    FreeBitmaps();
    // SetBitmaps order -> picture slots.
    m_pics[PicNormal] = LoadSkinBitmap(m_ids[0]);
    m_pics[PicPressed] = LoadSkinBitmap(m_ids[1]);
    m_pics[PicHover] = LoadSkinBitmap(m_ids[2]);
    m_pics[PicDisabled] = LoadSkinBitmap(m_ids[3]);
    m_pics[PicCheckedNormal] = LoadSkinBitmap(m_ids[4]);
    m_pics[PicCheckedPressed] = LoadSkinBitmap(m_ids[5]);
    m_pics[PicCheckedHover] = LoadSkinBitmap(m_ids[6]);
    m_loaded = true;
    CutShape();
    update();
}

void CSkinButton::FreeBitmaps()
{
    for (QImage& pic : m_pics)
        pic = QImage();
    m_loaded = false;
}

void CSkinButton::SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled)
{
    m_colors[0] = normal;
    m_colors[1] = hover;
    m_colors[2] = pressed;
    m_colors[3] = disabled;
    update();
}

void CSkinButton::SetFonts(const QFont& normal, const QFont& hover, const QFont& pressed, const QFont& disabled)
{
    m_fonts[0] = normal;
    m_fonts[1] = hover;
    m_fonts[2] = pressed;
    m_fonts[3] = disabled;
    m_useUiFont = false;
    update();
}

void CSkinButton::SetTextPos(int x, int y)
{
    // The rectangle runs from (x, y) to the bottom-right corner at the current size, and a later
    // resize does not recompute it.
    m_captionRect = QRect(QPoint(x, y), QPoint(width() - 1, height() - 1));
    m_centerCaption = false;
    m_drawCaption = true;
    update();
}

void CSkinButton::SetCheck(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    update();
}

void CSkinButton::SetTipText(const char* tip, const char* checkedTip)
{
    m_tip = tip ? QString::fromUtf8(tip) : QString();
    m_checkedTip = checkedTip ? QString::fromUtf8(checkedTip) : QString();
}

// Falls back from the checked picture to the plain one, then to the normal picture, and returns
// null only when even that is missing. Example: a checked, hovered button with no checked-hover
// picture uses the hover picture, and without that the normal one.
const QImage* CSkinButton::Pick(Picture checkedPic, Picture plainPic) const
{
    if (m_checked && !m_pics[checkedPic].isNull())
        return &m_pics[checkedPic];
    if (!m_pics[plainPic].isNull())
        return &m_pics[plainPic];
    return m_pics[PicNormal].isNull() ? nullptr : &m_pics[PicNormal];
}

CSkinButton::DrawState CSkinButton::CurrentState(const QImage** picture, COLORREF* textColor, const QFont** font) const
{
    // Pressed beats disabled, disabled beats hover.
    DrawState state;
    const QImage* pic;
    // Slots 0 to 3 index m_colors and m_fonts in their normal, hover, pressed, disabled order.
    int slot;
    if (isDown()) {
        state = StatePressed;
        pic = Pick(PicCheckedPressed, PicPressed);
        slot = 2;
    } else if (!isEnabled()) {
        state = StateDisabled;
        // The disabled picture ignores the check state.
        pic = !m_pics[PicDisabled].isNull() ? &m_pics[PicDisabled]
                                            : (m_pics[PicNormal].isNull() ? nullptr : &m_pics[PicNormal]);
        slot = 3;
    } else if (m_hover) {
        state = StateHover;
        pic = Pick(PicCheckedHover, PicHover);
        slot = 1;
    } else {
        state = StateNormal;
        pic = Pick(PicCheckedNormal, PicNormal);
        slot = 0;
    }
    if (picture)
        *picture = pic;
    if (textColor)
        *textColor = m_colors[slot];
    if (font)
        *font = m_useUiFont ? &g_fontUI : &m_fonts[slot];
    return state;
}

QRect CSkinButton::CaptionRect() const
{
    if (m_centerCaption)
        return QRect(QPoint(0, height() / 2 - 7), QPoint(width() - 1, height() - 1));
    return m_captionRect;
}

UINT CSkinButton::CaptionFormat() const
{
    return m_captionFormat | DT_VCENTER | DT_WORDBREAK;
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    ++m_paintCount;
    QPainter g(this);
    const QImage* pic = nullptr;
    COLORREF color = 0;
    const QFont* font = nullptr;
    CurrentState(&pic, &color, &font);
    if (pic)
        FillPattern(g, rect(), *pic);
    // The caption is drawn only after SetTextPos or SetDrawCaption(true), and only when the text
    // is not empty.
    if (m_drawCaption && !text().isEmpty()) {
        g.setFont(*font);
        g.setPen(ToQColor(color));
        DrawTextRef(g, CaptionRect(), text(), CaptionFormat());
    }
}

void CSkinButton::enterEvent(QEnterEvent* event)
{
    if (!m_hover) {
        m_hover = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void CSkinButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CSkinButton::CutShape()
{
    if (!m_shapeFromBitmap || m_pics[PicNormal].isNull() || m_cutting)
        return;
    // resize can deliver a resize event at once, and that event calls CutShape again; the flag
    // stops the recursion.
    m_cutting = true;
    resize(m_pics[PicNormal].size());
    setMask(RegionFromAlpha(m_pics[PicNormal]));
    m_cutting = false;
}

void CSkinButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    CutShape();
}

QSize CSkinButton::sizeHint() const
{
    return m_pics[PicNormal].isNull() ? QSize(55, 22) : m_pics[PicNormal].size();
}
