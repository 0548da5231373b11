/*
 * Keeps a group's members as flat top-level rows of a one-column tree, each row holding its
 * member's user id under Qt::UserRole in column 0. The id readers and SetChecked walk the rows top
 * to bottom and match on that stored id, so row order is insertion order.
 */
#include "client/panels/PCGroupList.h"

#include <QHeaderView>

#include "common/ui/UiFont.h"
#include "platform/TextCodec.h"

CPCGroupList::CPCGroupList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    // Rows have no children, so no expand decoration is drawn.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(g_fontUI);
    header()->setFont(g_fontUI);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
}

void CPCGroupList::AddMember(const ST_USER_INFO& user)
{
    auto* row = new QTreeWidgetItem(this);
    // The name comes from the record's fixed-size GBK field, read with the field's size.
    row->setText(0, QString::fromStdString(qv::ReadGbkField(user.szUserName, sizeof(user.szUserName))));
    row->setData(0, Qt::UserRole, user.wUserID);
    // Rows can be ticked and selected but their text can't be edited.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
}

std::vector<WORD> CPCGroupList::CheckedUsers() const
{
    std::vector<WORD> ids;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->checkState(0) == Qt::Checked)
            ids.push_back(static_cast<WORD>(topLevelItem(i)->data(0, Qt::UserRole).toUInt()));
    return ids;
}

std::vector<WORD> CPCGroupList::Users() const
{
    std::vector<WORD> ids;
    for (int i = 0; i < topLevelItemCount(); ++i)
        ids.push_back(static_cast<WORD>(topLevelItem(i)->data(0, Qt::UserRole).toUInt()));
    return ids;
}

bool CPCGroupList::SetChecked(WORD userId, bool checked)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        // The first row with the id wins; a duplicate row further down keeps its state.
        if (row->data(0, Qt::UserRole).toUInt() == userId) {
            row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    // No row with the id: nothing changes.
    return false;
}

void CPCGroupList::SetHeaderText(const QString& text)
{
    setHeaderLabels({text});
}
