#pragma once
// An owner-drawn button: flat with a hover effect or three-dimensional, with an icon or a
// pair of bitmaps with a transparent colour, per-state colours, a tooltip, its own
// cursor, and one click action: toggling a check state, dropping down a menu, or opening
// a URL. The room-switch program's OK button is one.

#include <functional>
#include <string>

#include <QBitmap>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include "platform/WinTypes.h"

class QMenu;
class QAction;

class CLinkButton : public QPushButton {
public:
    enum Align { ALIGN_HORIZ = 0, ALIGN_VERT = 1, ALIGN_HORIZ_RIGHT = 2 };
    enum ColorIndex { COLOR_BK_IN, COLOR_FG_IN, COLOR_BK_OUT, COLOR_FG_OUT, COLOR_BK_FOCUS, COLOR_FG_FOCUS, COLOR_MAX };

    explicit CLinkButton(QWidget* parent = nullptr);

    // The style bits the button took over (a check box, a default push button).
    void SetCheckBoxStyle(bool on)
    {
        m_checkBox = on;
        update();
    }
    void SetDefaultButton(bool on)
    {
        m_default = on;
        update();
    }
    bool IsDefaultButton() const { return m_default; }

    // 0 done, 1 when a bitmap's size cannot be read, 2 when its mask cannot be made.
    // The previous images are freed first.
    int SetBitmaps(int inId, COLORREF inTransparent, int outId = 0, COLORREF outTransparent = 0);
    int SetBitmaps(const QPixmap& in, COLORREF inTransparent, const QPixmap& out = QPixmap(),
                   COLORREF outTransparent = 0);
    void SetIcons(const QIcon& in, const QIcon& out = QIcon());
    // Where bitmaps by resource id come from (the program's own art).
    static void SetBitmapSource(std::function<QPixmap(int)> source);

    void SetURL(const char* url);  // copied, at most 259 bytes
    std::string URL() const { return m_url; }
    void SetDefaultColors(bool repaint = true);
    void SetColor(int index, COLORREF color, bool repaint = true);
    void SetFlat(bool on)
    {
        m_flat = on;
        update();
    }
    void SetAlwaysTrack(bool on) { m_alwaysTrack = on; }
    void SetAlign(int align)
    {
        m_align = align;
        update();
    }
    void SetFlatFocus(bool on)
    {
        m_flatFocus = on;
        update();
    }
    void SetTransparent(bool on)
    {
        m_transparent = on;
        update();
    }
    void SetBlockClicks(bool on) { m_blockClicks = on; }
    void SetTooltipText(const std::string& text);
    void SetBtnCursor(const QCursor& cursor) { setCursor(cursor); }
    // The menu's first submenu drops down on a click; the chosen command id reaches the
    // receiver as WM_COMMAND.
    void SetMenu(QMenu* menu, QWidget* receiver);

    void SetCheck(int state);  // BM_SETCHECK: checked for 1 and 2
    int GetCheck() const { return m_checked ? 1 : 0; }
    bool IsHovered() const { return m_hovered; }
    void ClearHover();

    // Tests stand in for the system here: opening a URL, and choosing from a dropped menu.
    static void SetUrlOpener(std::function<void(const std::string&)> opener);
    static void SetMenuChooser(std::function<QAction*(QMenu*, const QPoint&)> chooser);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    struct Image {
        QPixmap picture;
        QBitmap mask;
    };
    void OnClicked();
    void FreeImages();

    bool m_flat = true;
    bool m_alwaysTrack = true;
    bool m_default = false;
    bool m_checkBox = false;
    bool m_checked = false;
    bool m_blockClicks = false;
    int m_align = ALIGN_HORIZ_RIGHT;
    bool m_flatFocus = false;
    bool m_transparent = false;
    QColor m_colors[COLOR_MAX];
    QIcon m_iconIn, m_iconOut;
    Image m_in, m_out;
    std::string m_url;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_menuReceiver;
    bool m_menuShown = false;
    bool m_hovered = false;
};
