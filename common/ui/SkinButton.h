#pragma once
// The skinned push button: seven state pictures from the skin (normal, pressed, hover,
// disabled and three checked ones, each falling back to the plain one), four caption
// colours and fonts, a check state and an optional shape cut from the picture's alpha.

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "platform/WinTypes.h"

class CSkinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum DrawState { StateNormal, StatePressed, StateDisabled, StateHover };
    // Slots of the loaded pictures.
    enum Picture { PicNormal, PicPressed, PicHover, PicCheckedNormal, PicCheckedPressed, PicCheckedHover, PicDisabled };

    explicit CSkinButton(bool shapeFromBitmap = false, QWidget* parent = nullptr);
    ~CSkinButton() override;

    // Skin ids in this order; 0 = none. The button takes the normal picture's size.
    void SetBitmaps(int normal, int pressed, int hover, int disabled, int checkedNormal = 0, int checkedPressed = 0,
                    int checkedHover = 0);
    void LoadBitmaps();
    void FreeBitmaps();

    void SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
    void SetFonts(const QFont& normal, const QFont& hover, const QFont& pressed, const QFont& disabled);
    void SetFont(const QFont& font) { SetFonts(font, font, font, font); }
    void SetTextPos(int x, int y);
    void SetDrawCaption(bool on)
    {
        m_drawCaption = on;
        update();
    }
    bool DrawsCaption() const { return m_drawCaption; }
    void SetCaptionFormat(UINT format)
    {
        m_captionFormat = format;
        update();
    }
    // The DrawText format the caption is painted with.
    UINT CaptionFormat() const;
    void SetCheck(bool checked);
    bool GetCheck() const { return m_checked; }
    void SetTipText(const char* tip, const char* checkedTip);
    const QString& TipText() const { return m_tip; }
    const QString& CheckedTipText() const { return m_checkedTip; }
    bool IsHover() const { return m_hover; }

    // What a paint would draw now: the state, its picture (may be null) and colour.
    DrawState CurrentState(const QImage** picture, COLORREF* textColor, const QFont** font) const;
    // The caption rectangle for the current size and settings.
    QRect CaptionRect() const;
    int PaintCount() const { return m_paintCount; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage* Pick(Picture checkedPic, Picture plainPic) const;
    void CutShape();

    QImage m_pics[7];
    int m_ids[7] = {};  // SetBitmaps order
    QString m_tip, m_checkedTip;
    bool m_checked = false;
    bool m_shapeFromBitmap;
    bool m_drawCaption = false;
    COLORREF m_colors[4];  // normal, hover, pressed, disabled
    bool m_hover = false;
    bool m_loaded = false;
    QFont m_fonts[4];
    bool m_useUiFont = true;
    QRect m_captionRect;
    bool m_centerCaption = true;
    UINT m_captionFormat;
    int m_paintCount = 0;
    bool m_cutting = false;
};
