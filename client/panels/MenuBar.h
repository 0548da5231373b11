#pragma once
// The skinned menu bar of the control panel: a row of equal text items drawn from skin
// pictures 217-220 with a hover highlight. A click on an item reaches the owner as the
// item's index (ItemClicked); the owner drops its own menu down below the hot item.
// UI thread only.

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

class CMenuBarButton;

class CMenuBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 62, kItemHeight = 26;
    static constexpr int kFirstItemId = 1000;
    static constexpr int kItemCount = 5;

    explicit CMenuBar(QWidget* parent = nullptr);
    ~CMenuBar() override;

    // Loads the pictures and places the bar at (x, y), 0 px wide until items are added.
    bool Create(int x, int y, int id);
    // Item n (the current count) with id 1000 + n at x = 62 n; the bar grows to hold it.
    void AddItem(const QString& text);
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    CMenuBarButton* Item(int index) const;
    // Items 0..4 take the texts of the five menus' keys.
    void UpdateLanguage();
    static const char* ItemKey(int index);
    // The item's rectangle in screen coordinates; index -1 is the hot item. False, with
    // out untouched, when there is no such item.
    bool GetItemRect(QRect* out, int index) const;
    // The first item with the mouse over it, -1 for none.
    int GetHoverItem() const;
    // Set by the owner just before it drops a menu down: the item keeps its highlight
    // while the mouse is over the menu.
    static void SetMenuOpen(bool open) { s_menuOpen = open; }
    static bool IsMenuOpen() { return s_menuOpen; }
    static int HotId() { return s_hotId; }
    void UpdateSkin();
    int BarHeight() const { return m_height; }

    // From the items.
    void OnItemHot(int id);
    void OnItemLeave(int id);
    void OnItemClick(int id);

signals:
    void ItemClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LoadPictures();
    void RepaintAround(int id);

    std::vector<CMenuBarButton*> m_items;
    QImage m_normal, m_first, m_id1004, m_hot, m_leftEnd, m_rightEnd;
    int m_height = 0;
    static int s_hotId;
    static bool s_menuOpen;
};
