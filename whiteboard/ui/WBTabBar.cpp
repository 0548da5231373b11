/*
 * Keeps the tab entries under m_lock and places each tab at the running sum of the widths before
 * it, so TabRect, IndexAt and paintEvent agree on the layout. A tab's width is measured when it is
 * added or relabelled, not at paint time. m_current is an index into m_entries; RemoveTab adjusts
 * it so it keeps naming the same tab, or sets it to -1. The mouse handlers route every change
 * through the owner's callback, and without a callback Send answers 0, so every change goes ahead.
 */
#include "whiteboard/ui/WBTabBar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"

namespace {
QColor Color(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

int WidthOf(const QString& label)
{
    // For example, a label 60 pixels wide gives 80, and one 20 pixels wide gives 50.
    return std::max(50, QFontMetrics(g_fontUI).horizontalAdvance(label) + 20);
}
}  // namespace

CWBTabBar::CWBTabBar(QWidget* parent) : QWidget(parent)
{
    setProperty("ctrlId", kControlId);
    setFixedHeight(kHeight);
    // The bar starts hidden because it holds no tab; AddTab shows it with the first one.
    hide();
}

void CWBTabBar::AddTab(const QString& label, int key)
{
    // The count is taken before the push, so only the first tab shows the bar.
    if (GetTabCount() == 0)
        show();
    // Measured outside the lock, which guards only m_entries.
    const int width = WidthOf(label);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.push_back({key, width, label});
    }
    update();
}

void CWBTabBar::SetLabel(int key, const QString& label)
{
    const int width = WidthOf(label);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Every entry with this key is updated; AddTab does not keep keys unique.
        for (Entry& entry : m_entries) {
            if (entry.key == key) {
                entry.label = label;
                entry.width = width;
            }
        }
    }
    update();
}

void CWBTabBar::RemoveTab(int key)
{
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key != key)
                continue;
            const int index = static_cast<int>(it - m_entries.begin());
            m_entries.erase(it);
            // Removing the current tab leaves no selection; removing a tab before it shifts
            // m_current down: with current 2, removing tab 0 makes current 1.
            if (m_current == index)
                m_current = -1;
            else if (m_current > index)
                --m_current;
            // Only the first tab with the key is removed.
            break;
        }
        empty = m_entries.empty();
    }
    if (empty)
        hide();
    update();
}

void CWBTabBar::RemoveAllTabs()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.clear();
        m_current = -1;
    }
    hide();
}

void CWBTabBar::SelectTabByKey(int key)
{
    int index = -1;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].key == key) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    // An unknown key leaves the selection as it is.
    if (index >= 0)
        SelectTab(index);
}

void CWBTabBar::SelectTab(int index)
{
    // Any index out of range, -1 included, clears the selection.
    m_current = index < 0 || index >= GetTabCount() ? -1 : index;
    update();
}

int CWBTabBar::GetCurrentKey() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // 0 stands for no current tab.
    return m_current >= 0 && m_current < static_cast<int>(m_entries.size()) ? m_entries[m_current].key : 0;
}

int CWBTabBar::GetTabCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_entries.size());
}

void CWBTabBar::FixSelection()
{
    const int count = GetTabCount();
    // A selection past the end moves to the last tab, and no selection while tabs exist picks the
    // last one; with no tabs, count - 1 is -1, which SelectTab turns into no selection.
    if (m_current >= count || (m_current < 0 && count > 0))
        SelectTab(count - 1);
}

QString CWBTabBar::Label(int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < static_cast<int>(m_entries.size()) ? m_entries[index].label : QString();
}

QStringList CWBTabBar::Labels() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    QStringList labels;
    for (const Entry& entry : m_entries)
        labels << entry.label;
    return labels;
}

int CWBTabBar::TabWidth(int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return index >= 0 && index < static_cast<int>(m_entries.size()) ? m_entries[index].width : 0;
}

QRect CWBTabBar::TabRect(int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // x adds up the earlier widths: with widths 80 and 50, tab 1 starts at x 80.
    int x = 0;
    for (int i = 0; i < static_cast<int>(m_entries.size()); ++i) {
        if (i == index)
            return QRect(x, 0, m_entries[i].width, kHeight);
        x += m_entries[i].width;
    }
    // An index outside the list gives an empty rect, which contains no point, so IndexAt skips it.
    return {};
}

int CWBTabBar::IndexAt(const QPoint& p) const
{
    for (int i = 0, n = GetTabCount(); i < n; ++i) {
        if (TabRect(i).contains(p))
            return i;
    }
    return -1;
}

void CWBTabBar::mousePressEvent(QMouseEvent* event)
{
    const int index = IndexAt(event->position().toPoint());
    // A click on the current tab or on empty bar sends nothing.
    if (index < 0 || index == m_current)
        return;
    // A nonzero answer vetoes the switch and the selection stays.
    if (Send(kSelChanging) != 0)
        return;
    SelectTab(index);
    Send(kSelChange);
}

void CWBTabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (IndexAt(event->position().toPoint()) < 0)
        return;
    // A nonzero answer to the close request stops the rest of the sequence.
    if (Send(kCloseRequest) != 0)
        return;
    if (Send(kSelChanging) != 0)
        return;
    // After the owner has removed a tab, this moves a selection left past the end, or a missing
    // one, to the last tab.
    FixSelection();
    Send(kSelChange);
    if (GetTabCount() == 0)
        hide();
}

void CWBTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color(g_SkinInfo.crListBk));
    painter.setFont(g_fontUI);
    const int n = GetTabCount();
    for (int i = 0; i < n; ++i) {
        // Each tab leaves 2 pixels above it and a 2-pixel gap before the next tab.
        const QRect r = TabRect(i).adjusted(0, 2, -2, 0);
        const bool current = i == m_current;
        painter.fillRect(r, current ? QColor(Qt::white) : Color(g_SkinInfo.crList));
        painter.setPen(Color(g_SkinInfo.crLine));
        // The current tab's bottom edge falls one row below the bar and is clipped, leaving it
        // open at the bottom; other tabs get a bottom line.
        painter.drawRect(r.adjusted(0, 0, -1, current ? 0 : -1));
        painter.setPen(current ? QColor(Qt::black) : QColor(80, 80, 80));
        painter.drawText(r, Qt::AlignCenter, Label(i));
    }
}
