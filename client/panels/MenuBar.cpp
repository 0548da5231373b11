/*
 * A row of fixed-size buttons whose highlight is shared by every bar through statics: button ids
 * come in through the hot, leave and click handlers, the bar keeps s_hotId, repaints the hovered
 * button with its neighbours' overlapping strips, and paints its own end piece for the first or
 * last button.
 */
#include "client/panels/MenuBar.h"

#include <QPainter>

#include "client/panels/MenuBarButton.h"
#include "common/LangText.h"
#include "common/ui/SkinInfo.h"

int CMenuBar::s_hotId = -1;
bool CMenuBar::s_menuOpen = false;

namespace {
// The 11-px strips where an item's highlight overlaps its neighbours, from y 18 down.
constexpr int kEdge = 11, kEdgeTop = 18, kEndBottom = 30;
}  // namespace

CMenuBar::CMenuBar(QWidget* parent) : QWidget(parent) {}

CMenuBar::~CMenuBar()
{
    // The bar deletes its buttons itself, ahead of QWidget's own clean-up of its children.
    for (CMenuBarButton* item : m_items)
        delete item;
}

void CMenuBar::LoadPictures()
{
    m_normal = LoadSkinBitmap(217);
    m_first = LoadSkinBitmap(218);
    m_id1004 = LoadSkinBitmap(219);
    m_hot = LoadSkinBitmap(220);
    // Both end pieces use the hot picture's skin bitmap; paintEvent cuts a part from each.
    m_leftEnd = LoadSkinBitmap(220);
    m_rightEnd = LoadSkinBitmap(220);
}

bool CMenuBar::Create(int x, int y, int id)
{
    LoadPictures();
    m_height = m_normal.isNull() ? kItemHeight : m_normal.height();
    setProperty("qvControlId", id);
    setGeometry(x, y, 0, m_height);
    show();
    return true;
}

void CMenuBar::AddItem(const QString& text)
{
    const int n = ItemCount();
    CMenuBarButton::Pictures pictures{&m_normal, &m_hot, &m_first, &m_id1004};
    // Ids count up from kFirstItemId in adding order, so an id minus kFirstItemId is the button's
    // index, which every handler relies on.
    auto* item = new CMenuBarButton(this, kFirstItemId + n, pictures);
    item->setText(text);
    item->setGeometry(kItemWidth * n, 0, kItemWidth, kItemHeight);
    item->show();
    m_items.push_back(item);
    resize(kItemWidth * (n + 1), height());
}

CMenuBarButton* CMenuBar::Item(int index) const
{
    return index >= 0 && index < ItemCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

const char* CMenuBar::ItemKey(int index)
{
    static const char* const kKeys[kItemCount] = {"IDS_SYSTEM", "IDS_REQUST", "IDS_OPT", "IDS_Manage", "IDS_LAYOUT"};
    return index >= 0 && index < kItemCount ? kKeys[index] : nullptr;
}

void CMenuBar::UpdateLanguage()
{
    for (int i = 0; i < kItemCount && i < ItemCount(); ++i)
        m_items[static_cast<size_t>(i)]->setText(QString::fromStdString(LoadLangString(ItemKey(i))));
}

bool CMenuBar::GetItemRect(QRect* out, int index) const
{
    if (m_items.empty())
        return false;
    // Index -1 means the hot button; false when none is hot or the index is out of range. The
    // rectangle is in global coordinates.
    if (index == -1) {
        if (s_hotId == -1)
            return false;
        index = s_hotId - kFirstItemId;
    }
    const CMenuBarButton* item = Item(index);
    if (item == nullptr)
        return false;
    *out = QRect(item->mapToGlobal(QPoint(0, 0)), item->size());
    return true;
}

int CMenuBar::GetHoverItem() const
{
    for (int i = 0; i < ItemCount(); ++i)
        if (m_items[static_cast<size_t>(i)]->IsHover())
            return i;
    return -1;
}

void CMenuBar::UpdateSkin()
{
    LoadPictures();
    update();
    for (CMenuBarButton* item : m_items)
        item->update();
}

void CMenuBar::OnItemHot(int id)
{
    // The old hot button is repainted first; an id below kFirstItemId only clears the highlight.
    OnItemLeave(s_hotId);
    s_hotId = id;
    if (id < kFirstItemId)
        return;
    RepaintAround(id);
}

void CMenuBar::OnItemLeave(int id)
{
    // The hot id is dropped only when no button still reports hover.
    if (GetHoverItem() == -1)
        s_hotId = -1;
    if (id == -1)
        return;
    RepaintAround(id);
}

void CMenuBar::OnItemClick(int id)
{
    emit ItemClicked(id - kFirstItemId);
}

void CMenuBar::RepaintAround(int id)
{
    // Hovering button 2 repaints it whole plus 11-px strips from y 18 down at button 1's right and
    // button 3's left; the first and last buttons also repaint the bar's end band, y 18 to 30.
    const int n = id - kFirstItemId;
    CMenuBarButton* item = Item(n);
    if (item == nullptr)
        return;
    item->update();
    if (CMenuBarButton* before = Item(n - 1))
        before->update(QRect(before->width() - kEdge, kEdgeTop, kEdge, before->height() - kEdgeTop));
    if (CMenuBarButton* after = Item(n + 1))
        after->update(QRect(0, kEdgeTop, kEdge, after->height() - kEdgeTop));
    if (n == 0)
        update(QRect(0, kEdgeTop, kEdge, kEndBottom - kEdgeTop));
    if (n == ItemCount() - 1)
        update(QRect(width() - kEdge, kEdgeTop, kEdge, kEndBottom - kEdgeTop));
}

void CMenuBar::paintEvent(QPaintEvent*)
{
    const int hover = GetHoverItem();
    if (hover == -1)
        return;
    QPainter painter(this);
    // Only a hovered first or last button draws on the bar: the left end piece at its origin, the
    // right end as an 11-px strip at the right edge.
    if (hover == 0)
        painter.drawImage(QPoint(0, 0), m_leftEnd, QRect(0, 0, kItemWidth, kItemHeight));
    else if (hover == ItemCount() - 1)
        painter.drawImage(QPoint(width() - kEdge, 0), m_rightEnd, QRect(0, 0, kEdge, kItemHeight));
}
