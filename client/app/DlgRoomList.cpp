/*
 * Shows the offered rooms in a read-only three-column table and records which button ended the
 * dialog. SetRooms takes the rooms, resets the result to Cancel and rebuilds the rows. Each row's
 * first cell keeps the room's ConfID in Qt::UserRole, so OnNext reads the id back from the
 * selected row. Back and Next both accept the dialog, so callers tell them apart with Result();
 * Cancel and any call to reject() go through OnCancel.
 */
#include "client/app/DlgRoomList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTableWidget>

#include "client/app/LoginBackground.h"
#include "client/panels/ClientMessage.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/TextCodec.h"

namespace {
QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // These flags leave out ItemIsEditable, so a double click does not edit the cell and instead
    // reaches OnNext.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}
}  // namespace

CDlgRoomList::CDlgRoomList(QWidget* parent) : CBitmapDialog(kDialogId, parent)
{
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, IDC_TITLE);
    m_title->setGeometry(114, 11, 222, 21);
    m_list = new QTableWidget(0, 3, this);
    SetCtrlId(m_list, IDC_LIST);
    m_list->setGeometry(18, 80, 313, 93);
    m_back = new CSkinButton(false, this);
    SetCtrlId(m_back, IDC_BACK);
    m_back->setGeometry(144, 190, 55, 22);
    m_next = new CSkinButton(false, this);
    SetCtrlId(m_next, IDC_NEXT);
    m_next->setGeometry(210, 190, 55, 22);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    m_cancel->setGeometry(275, 190, 55, 22);
    connect(m_back, &QAbstractButton::clicked, this, [this] { OnBack(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { OnNext(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnNext(); });
    OnInitDialog();
}

void CDlgRoomList::OnInitDialog()
{
    LocalizeDialog(this, kDialogId);
    m_title->SetBoldFont();
    // Every button gets the same skin bitmaps and font; only the language key differs.
    const struct {
        CSkinButton* button;
        const char* key;
    } buttons[] = {{m_back, "IDS_BACK"}, {m_next, "IDS_NEXT"}, {m_cancel, "IDS_POPCANCEL"}};
    for (const auto& b : buttons) {
        b.button->SetBitmaps(119, 116, 118, 117);
        b.button->SetDrawCaption(true);
        b.button->setFont(g_fontUI);
        b.button->setText(Lang(b.key));
    }
    m_list->setFont(g_fontUI);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->setHorizontalHeaderLabels({Lang("IDS_CONFNAME"), Lang("IDS_MAX"), Lang("IDS_ONLINE")});
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_list->horizontalHeader()->setFont(g_fontUI);
    m_list->verticalHeader()->setDefaultSectionSize(18);
    m_list->horizontalHeader()->setFixedHeight(20);
    // The column widths add up to 160 + 74 + 74 = 308 pixels, inside the 313-pixel-wide list.
    m_list->setColumnWidth(0, 160);
    m_list->setColumnWidth(1, 74);
    m_list->setColumnWidth(2, 74);
    LoadDialogPicture(this, "Login");
    resize(344, 245);
    SetRoundCorners(this);
}

void CDlgRoomList::SetRooms(std::vector<ST_CONF_LIST_ITEM> rooms)
{
    m_rooms = std::move(rooms);
    // Resetting here makes a run that ends without a button read as Cancel, even after an earlier
    // run ended with Next.
    m_nResult = ResultCancel;
    FillList();
}

void CDlgRoomList::FreeRooms()
{
    m_rooms.clear();
    m_list->setRowCount(0);
}

void CDlgRoomList::FillList()
{
    // Setting the count to 0 first drops the old items before the table is resized for the new
    // rooms.
    m_list->setRowCount(0);
    m_list->setRowCount(static_cast<int>(m_rooms.size()));
    int row = 0;
    for (const ST_CONF_LIST_ITEM& room : m_rooms) {
        QTableWidgetItem* name =
            Cell(QString::fromStdString(qv::ReadGbkField(room.szConfName, sizeof room.szConfName)));
        // The id is stored as qulonglong; OnNext converts it back to DWORD.
        name->setData(Qt::UserRole, static_cast<qulonglong>(room.ConfID));
        m_list->setItem(row, 0, name);
        m_list->setItem(row, 1, Cell(QString::number(room.wMaxUser)));
        m_list->setItem(row, 2, Cell(QString::number(room.wCurCount)));
        ++row;
    }
    // The first row is preselected, so Next works without a click.
    if (row > 0)
        m_list->selectRow(0);
}

void CDlgRoomList::OnNext()
{
    const QList<QTableWidgetItem*> selected = m_list->selectedItems();
    int row = -1;
    // Selection is single-row, so every selected item shares one row; the last item's row is used.
    for (QTableWidgetItem* item : selected)
        row = item->row();
    // With no row chosen, the message is shown and the list stays open with its result unchanged.
    if (row < 0 || m_list->item(row, 0) == nullptr) {
        // Entering "room 0" helps nobody: say so and let the user pick.
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES1"), 0, this);
        return;
    }
    m_dwConfID = static_cast<DWORD>(m_list->item(row, 0)->data(Qt::UserRole).toULongLong());
    m_nResult = ResultNext;
    accept();
}

void CDlgRoomList::OnBack()
{
    // Back also accepts, so only m_nResult separates it from Next.
    m_nResult = ResultBack;
    accept();
}

void CDlgRoomList::OnCancel()
{
    m_nResult = ResultCancel;
    // Calls the base reject directly, because this class's reject() calls OnCancel and would
    // recurse.
    CBitmapDialog::reject();
}

void CDlgRoomList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintDialogFace(this, painter);
}

void CDlgRoomList::keyPressEvent(QKeyEvent* event)
{
    // Next is the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and keypad Enter act like Next, and the key does not reach the base class.
        OnNext();
        return;
    }
    CBitmapDialog::keyPressEvent(event);
}
