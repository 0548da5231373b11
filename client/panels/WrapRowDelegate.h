#pragma once
// Item drawing for a tree whose texts wrap: a row is as high as its longest text needs
// when wrapped at its column's present width (the tree itself asks without a width).

#include <QStyledItemDelegate>

class QTreeView;

class CWrapRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CWrapRowDelegate(QTreeView* view);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeView* m_view;
};
