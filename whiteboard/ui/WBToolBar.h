#pragma once
// The frame's toolbar (0xE800): the 28 buttons of the whiteboard in their order, drawn from
// the skin's three 18-pixel image lists (normal, hot, disabled) on the skin list-background
// colour, with the full-screen and close skin buttons at its right end. A button can be
// hidden, enabled, checked, given another button's image, or replaced by a child control of
// a fixed width (the zoom and page combos). Clicks go to the owner as command ids.
// UI thread only.

#include <QWidget>
#include <array>
#include <functional>
#include <QString>
#include <map>

#include "whiteboard/ui/WBSkinImages.h"

class CSkinButton;

class CWBToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 0xE800;
    static constexpr int kHeight = 25;
    static constexpr int kButtonWidth = 24;
    static constexpr int kButtonHeight = 22;
    static constexpr int kFullScreen = 32814;
    static constexpr int kClose = 32815;
    // The buttons of toolbar resource 1136, in order; button i shows image i.
    static constexpr std::array<int, 28> kButtons = {
        32771, 32808, 32811, 32775, 32779, 32810, 32806, 32804, 32780, 32795, 32797, 32798, 32799, 32800,
        32801, 32802, 32793, 32794, 32807, 32782, 32784, 32809, 32805, 32790, 32791, 32792, 32814, 32815};
    using Command = std::function<void(int id)>;

    CWBToolBar(QWidget* parent, const CWBSkinImages& images);

    void SetCommand(Command command) { m_command = std::move(command); }
    // Drop-down arrows: a click on the arrow part of a button with one calls this instead.
    void SetDropDown(Command dropDown) { m_dropDown = std::move(dropDown); }
    void SetDropDownButton(int id) { m_dropDownId = id; }

    void HideButton(int id, bool hide);
    bool IsButtonHidden(int id) const;
    void EnableButton(int id, bool enable);
    bool IsButtonEnabled(int id) const;
    void CheckButton(int id, bool check);
    bool IsButtonChecked(int id) const;
    // Shows the image of another button (its image index).
    void SetButtonImage(int id, int imageIndex);
    int ButtonImage(int id) const;
    static int ImageIndexOf(int id);
    // The button becomes a separator of width holding control.
    void SetControl(int id, int width, QWidget* control);
    QRect ButtonRect(int id) const;

    // The two skin buttons: shown 22 wide at the right end when the toolbar is at least
    // (open + save flags) x 22 + 408 pixels wide, else 0 wide.
    CSkinButton* FullScreenButton() const { return m_fullScreen; }
    CSkinButton* CloseButton() const { return m_closeButton; }
    static int MinWidthForSkinButtons();
    void ReloadImages();
    // The tooltip of a button (empty: none); shown when the mouse rests over it.
    void SetTip(int id, const QString& text) { m_tips[id] = text; }
    QString Tip(int id) const;
    // The button under a point of the toolbar, 0 over none.
    int ButtonAt(const QPoint& p) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Button {
        bool hidden = false;
        bool enabled = true;
        bool checked = false;
        int image = 0;
        int width = kButtonWidth;
        QWidget* control = nullptr;
    };
    void Layout();

    const CWBSkinImages& m_images;
    std::map<int, Button> m_buttons;
    std::map<int, QRect> m_rects;
    CSkinButton* m_fullScreen = nullptr;
    CSkinButton* m_closeButton = nullptr;
    Command m_command;
    Command m_dropDown;
    int m_dropDownId = 0;
    int m_hot = 0;
    int m_pressed = 0;
    std::map<int, QString> m_tips;
};
