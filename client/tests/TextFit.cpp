/*
 * Walks a window's visible controls and collects one line for each text that does not fit, naming
 * the path of parents, the control and the text. Misfits starts either at a menu, checked item by
 * item together with its submenus, or at another widget, whose children CheckChildren visits depth
 * first. For each child, TextArea measures where the text is painted, using the rules of its
 * class, and records a fault when it overflows. The rectangle it returns is then tested against
 * every sibling for overlap. Item views also get their header sections and visible cells checked,
 * and leaf controls are not descended into.
 */
#include "client/tests/TextFit.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/TabButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"

namespace textfit {
namespace {

// Room a skinned button keeps free between its rounded border and the caption.
constexpr int kButtonInset = 3;

// Formats width by height, then position; QRect(10, 20, 30, 40) gives "30x40 at (10,20)".
QString Rect(const QRect& r)
{
    return QStringLiteral("%1x%2 at (%3,%4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The class name plus the control ID when GetCtrlId gives a non-zero one, else the object name if
// it is set; a CSkinButton with ID 1001 becomes "CSkinButton #1001".
QString Name(const QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (const int id = GetCtrlId(w))
        name += QStringLiteral(" #%1").arg(id);
    else if (!w->objectName().isEmpty())
        name += QLatin1Char(' ') + w->objectName();
    return name;
}

// Where the widget paints its text (its own coordinates) when the text fits; else a
// fault is added. A widget without a text gives an empty rectangle.
QRect TextArea(QWidget* w, const QString& where, QStringList& faults)
{
    auto fault = [&](const QString& text, const QString& why) {
        faults << QStringLiteral("%1: %2 \"%3\" %4").arg(where, Name(w), text, why);
    };
    // The project's own controls are tested before QAbstractButton and QLabel, so a control that
    // matches one of them and a generic class as well is measured by its own caption rules.
    if (auto* label = qobject_cast<CTransparentStatic*>(w)) {
        const QString text = label->text();
        const QRect area = MeasureTextRef(label->TextFont(), label->rect(), text, label->Format());
        // The area is returned even when it overflows, so the overlap check in CheckChildren still
        // runs on it.
        if (!text.isEmpty() && !label->rect().contains(area))
            fault(text, QStringLiteral("needs %1, has %2").arg(Rect(area), Rect(label->rect())));
        return area;
    }
    if (auto* button = qobject_cast<CSkinButton*>(w)) {
        const QString text = button->text();
        // A button that draws no caption, or has no text, is neither measured nor checked for
        // overlap.
        if (!button->DrawsCaption() || text.isEmpty())
            return QRect();
        const QFont* font = nullptr;
        // Only the third out-parameter is wanted: the font of the button's current state.
        button->CurrentState(nullptr, nullptr, &font);
        const QRect caption = button->CaptionRect();
        const QRect area = MeasureTextRef(*font, caption, text, button->CaptionFormat());
        // The inset is horizontal only: an 80-wide button leaves x 3 to 76, 74 pixels. The text
        // must fit both this and the caption rectangle, and the report gives their intersection.
        const QRect inner = button->rect().adjusted(kButtonInset, 0, -kButtonInset, 0);
        if (!caption.contains(area) || !inner.contains(area))
            fault(text, QStringLiteral("needs %1, has %2").arg(Rect(area), Rect(inner.intersected(caption))));
        return area;
    }
    if (auto* tab = qobject_cast<CTabButton*>(w)) {
        const QString text = tab->text();
        const QRect caption = tab->CaptionRect();
        const QRect area = MeasureTextRef(tab->font(), caption, text, tab->CaptionFormat());
        // Here the inset is taken from the caption rectangle, not the tab's rect, and the area is
        // returned even for an empty text.
        if (!text.isEmpty() && !caption.adjusted(kButtonInset, 0, -kButtonInset, 0).contains(area))
            fault(text, QStringLiteral("needs %1, has %2").arg(Rect(area), Rect(caption)));
        return area;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // Check boxes and push buttons: the style's size for the text, indicator and margins.
        const QString text = button->text();
        if (text.isEmpty())
            return QRect();
        // Check boxes and similar buttons keep the style's size hint, which includes the
        // indicator.
        QSize need = button->sizeHint();
        if (qobject_cast<QPushButton*>(button)) {
            // The style's wish for a wider push button is no need of its text.
            const QStyle* style = button->style();
            const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                               style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            const QFontMetrics fm(button->font());
            // The width gets a margin on each side, while 2 * margin / 2 adds one margin in all to
            // the height. With text 50 wide, a font height of 16 and a margin of 8, the need is 66
            // x 24.
            need = QSize(fm.horizontalAdvance(text) + 2 * margin, fm.height() + 2 * margin / 2);
        }
        if (need.width() > button->width() || need.height() > button->height())
            fault(text,
                  QStringLiteral("needs %1x%2, has %3").arg(need.width()).arg(need.height()).arg(Rect(button->rect())));
        // The whole button counts as its text area for the overlap check.
        return button->rect();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty())
            return QRect();
        QSize need = label->sizeHint();
        // A wrapping label is held to its own width, so only its height can overflow.
        if (label->wordWrap())
            need = QSize(label->width(), label->heightForWidth(label->width()));
        if (need.width() > label->width() || need.height() > label->height())
            fault(text,
                  QStringLiteral("needs %1x%2, has %3").arg(need.width()).arg(need.height()).arg(Rect(label->rect())));
        // The needed size, cut to the label's size and placed by its alignment: a 120 x 16 need in
        // a 200 x 20 label aligned left and vertically centred gives 120x16 at (0,2).
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), need.boundedTo(label->size()),
                                   label->rect());
    }
    return QRect();
}

// A list's header sections and the cells in view.
void CheckItemView(QAbstractItemView* view, const QString& where, QStringList& faults)
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    // Horizontal room kept on each side of a cell: the focus frame margin plus one pixel.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    bool wraps = false;
    if (auto* tree = qobject_cast<QTreeView*>(view))
        wraps = tree->wordWrap();
    else if (auto* table = qobject_cast<QTableView*>(view))
        wraps = table->wordWrap();
    // A tree's header counts unless it is hidden; a table's horizontal header counts only when it
    // is visible relative to the view.
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(view))
        header = tree->isHeaderHidden() ? nullptr : tree->header();
    else if (auto* table = qobject_cast<QTableView*>(view))
        header = table->horizontalHeader()->isVisibleTo(view) ? table->horizontalHeader() : nullptr;
    if (header) {
        const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QFontMetrics fm(header->font());
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString text = model->headerData(i, header->orientation()).toString();
            // A section needs its text plus the header margin on both sides.
            const int need = fm.horizontalAdvance(text) + 2 * headerMargin;
            if (need > header->sectionSize(i))
                faults << QStringLiteral("%1: %2 header \"%3\" needs %4, has %5")
                              .arg(where, Name(view), text)
                              .arg(need)
                              .arg(header->sectionSize(i));
        }
    }
    // Only top-level rows are visited, since each index is taken without a parent.
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            const QRect cell = view->visualRect(index);
            // An empty visual rectangle marks a cell outside the view, and such a cell is skipped.
            if (text.isEmpty() || cell.isEmpty())
                continue;
            // A cell the view shortens on purpose, with the whole text in its tip.
            if (!wraps && view->textElideMode() != Qt::ElideNone && index.data(Qt::ToolTipRole).toString() == text)
                continue;
            const QVariant fontData = index.data(Qt::FontRole);
            // A font the model sets for this cell takes precedence over the view's font.
            const QFontMetrics fm(fontData.isValid() ? fontData.value<QFont>() : view->font());
            const int width = cell.width() - 2 * margin;
            // Wrapped text is laid out in the cell's inner width with a height of 65536, large
            // enough not to cut it, so its height is what gets compared.
            const QRect need =
                wraps ? fm.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, text) : fm.boundingRect(text);
            // The reported need adds the margins back, so it reads against the cell's full width.
            if (need.width() > width || need.height() > cell.height())
                faults << QStringLiteral("%1: %2 cell (%3,%4) \"%5\" needs %6x%7, has %8x%9")
                              .arg(where, Name(view))
                              .arg(row)
                              .arg(column)
                              .arg(text)
                              .arg(need.width() + 2 * margin)
                              .arg(need.height())
                              .arg(cell.width())
                              .arg(cell.height());
        }
    }
}

// Controls whose insides are their own business (typed text, lists drawn above).
bool IsLeaf(const QWidget* w)
{
    // Such controls are still checked themselves, but their children are not walked.
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// root stays fixed through the recursion, so visibility is judged relative to it, which also works
// for a window that is not shown yet; where grows by one name per level.
void CheckChildren(QWidget* root, QWidget* parent, const QString& where, QStringList& faults)
{
    QList<QWidget*> shown;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Separate top-level windows among the children are left out.
        if (w && !w->isWindow() && w->isVisibleTo(root))
            shown << w;
    }
    for (QWidget* w : shown) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            CheckItemView(view, where, faults);
        const QRect area = TextArea(w, where, faults);
        if (!area.isEmpty()) {
            // The text area is in the control's own coordinates; shifting it by the control's
            // position puts it in the parent's coordinates, where the sibling geometries lie.
            const QRect inParent = area.translated(w->pos());
            // Only siblings are compared, and a pair whose texts both overlap the other control
            // may be reported from both sides.
            for (QWidget* other : shown) {
                if (other != w && other->geometry().intersects(inParent))
                    faults << QStringLiteral("%1: %2 \"%3\" runs under %4 (text %5, control %6)")
                                  .arg(where, Name(w), w->property("text").toString(), Name(other), Rect(inParent),
                                       Rect(other->geometry()));
            }
        }
        if (!IsLeaf(w))
            CheckChildren(root, w, where + QLatin1Char('/') + Name(w), faults);
    }
}

// A drop-down menu: each item's text within its row (submenus too), the shown menu on its screen.
void CheckMenu(QMenu* menu, const QString& where, QStringList& faults)
{
    const QFontMetrics metrics(menu->font());
    // Separators and hidden items are skipped, and submenus are checked under a path extended by
    // their item's text.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString text = action->text();
        const int need = metrics.horizontalAdvance(text);
        const QRect row = menu->actionGeometry(action);
        if (need > row.width())
            faults << QStringLiteral("%1: item \"%2\" needs %3 px, has %4").arg(where, text).arg(need).arg(Rect(row));
        if (QMenu* submenu = action->menu())
            CheckMenu(submenu, where + QLatin1Char('/') + text, faults);
    }
    // The screen check applies only to a menu that is shown and has a screen.
    if (menu->isVisible() && menu->screen() && !menu->screen()->geometry().contains(menu->geometry()))
        faults << QStringLiteral("%1: menu %2 runs off the screen").arg(where, Rect(menu->geometry()));
}

}  // namespace

// name is what SideTabs passes to ClientDir to pick the language, and shot is the suffix of the
// screenshot files.
const Language kLanguages[2] = {{"Simplified Chinese", "zh"}, {"English", "en"}};

// gtest calls this for a Language parameter, so the value prints as its shot suffix, such as "zh".
void PrintTo(const Language& language, std::ostream* os)
{
    *os << language.shot;
}

// A null root gives an empty list; for any other widget only its descendants are checked, never
// the root's own text.
QStringList Misfits(QWidget* root)
{
    QStringList faults;
    if (auto* menu = qobject_cast<QMenu*>(root))
        CheckMenu(menu, Name(root), faults);
    else if (root)
        CheckChildren(root, root, Name(root), faults);
    return faults;
}

}  // namespace textfit
