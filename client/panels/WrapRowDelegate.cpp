/*
 * Measures each row at its column's present width, at least 1 pixel, so the base delegate wraps
 * the text and reports the resulting height.
 */
#include "client/panels/WrapRowDelegate.h"

#include <QTreeView>
#include <algorithm>

CWrapRowDelegate::CWrapRowDelegate(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

QSize CWrapRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem sized(option);
    sized.rect = QRect(0, 0, std::max(1, m_view->columnWidth(index.column())), std::max(1, option.rect.height()));
    return QStyledItemDelegate::sizeHint(sized, index);
}
