#include "whiteboard/ui/WBTextEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <vector>

#include "common/LangText.h"
#include "common/ui/UiFont.h"
#include "platform/TextCodec.h"
#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/ui/WBQtPainter.h"
#include "whiteboard/ui/WBTextLayout.h"

namespace {

// Bytes of a text in the system code page, as the edit control counts its characters (a
// character outside GBK is carried as one '?').
int CodePageBytes(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return static_cast<int>(qv::Utf8ToGbk(std::string_view(utf8.constData(), utf8.size())).size());
}

// GBK bytes of a plain text whose line breaks the record keeps as CR LF.
int GbkBytes(QString plain)
{
    plain.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return CodePageBytes(plain);
}

// Whether Qt's editor may insert a key's text. Qt also takes surrogate pairs, format and
// private-use characters; this is wider still, never narrower: only an empty text, a
// control character other than tab, and a Ctrl shortcut (which Qt ignores unless it types a
// format character) are known to insert nothing.
bool MayInsert(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    if (key.modifiers() == Qt::ControlModifier || key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first == QLatin1Char('\t') || first.category() != QChar::Other_Control;
}

}  // namespace

CWBTextEdit::CWBTextEdit(QWidget* parent)
    : QPlainTextEdit(parent), m_font(DefaultWBFont()), m_usageFormat(LoadLangString("IDS_WBTEXT_BYTES"))
{
    setObjectName(QStringLiteral("wbTextEdit"));
    setProperty("controlId", kControlId);
    // A one-pixel border; the text's inset inside it is set where the box is placed.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setForegroundRole(QPalette::Dark);  // the border's colour; the text has its own
    setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    document()->setDocumentMargin(0);
    Refit();
    ApplyColors();
    if (parent) {
        m_usage = new QLabel(parent);
        m_usage->setObjectName(QStringLiteral("wbTextUsage"));
        m_usage->setFont(g_fontUI);
        // Its own colours, not the canvas's (a canvas paints in Base and Text).
        m_usage->setBackgroundRole(QPalette::Window);
        m_usage->setForegroundRole(QPalette::WindowText);
        m_usage->setAutoFillBackground(true);
        m_usage->setFrameShape(QFrame::Box);
        m_usage->setMargin(1);
        m_usage->hide();
    }
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        UpdateUsage();
        // Whatever brought the text in, the box shows it whole.
        Resize(width(), height());
    });
    resize(1, 1);
    UpdateUsage();
}

CWBTextEdit::~CWBTextEdit()
{
    delete m_usage.data();
}

void CWBTextEdit::SetFont(const LOGFONTA& font)
{
    m_font = font;
    Refit();
    Remeasure(false);
}

void CWBTextEdit::SetPage(int numerator, int denominator, const QRect& pageInCanvas, WBSize pageSize)
{
    m_numerator = numerator > 0 && denominator > 0 ? numerator : 1;
    m_denominator = numerator > 0 && denominator > 0 ? denominator : 1;
    m_page = pageInCanvas;
    m_pageSize = pageSize;
    Resize(width(), height());
}

void CWBTextEdit::Place(QPoint at)
{
    m_anchor = at;
    move(at);
    Resize(width(), height());
}

void CWBTextEdit::Refit()
{
    const std::string gbk = qv::Utf8ToGbk(ControlText().toStdString());
    int cap = std::abs(m_font.lfHeight);
    if (cap == 0)
        cap = std::abs(DefaultWBFont().lfHeight);
    constexpr LONG kNoEnd = 1L << 28;
    const WBSize room =
        m_pageSize.cx > 0 && m_pageSize.cy > 0 ? CTextObj::TextRoom(m_pageSize) : WBSize{kNoEnd, kNoEnd};
    // Measured as the board will draw it, so every member gets the height shown here.
    LOGFONTA font = m_font;
    const auto extentAt = [&](int height) {
        font.lfHeight = -height;
        const QSize size = CWBTextLayout::Of(gbk, font)->Size();
        return WBSize{size.width(), size.height()};
    };
    m_textHeight = CTextObj::FitHeight(room, cap, {extentAt, nullptr});
    const WBSize text = extentAt(m_textHeight);
    m_pageBox = {text.cx + 2 * CTextObj::kTextMargin, text.cy + 2 * CTextObj::kTextMargin};
    // Shown at the height the board draws it at this zoom.
    font.lfHeight = -CTextObj::ZoomedHeight(m_textHeight, text, m_numerator, m_denominator, {extentAt, nullptr});
    const QFont shown = CWBQtPainter::ToQFont(font);
    if (shown != QPlainTextEdit::font())
        QPlainTextEdit::setFont(shown);
}

void CWBTextEdit::SetTextColor(COLORREF color)
{
    m_textColor = color;
    ApplyColors();
}

void CWBTextEdit::SetBackColor(COLORREF color)
{
    m_backColor = color;
    ApplyColors();
}

void CWBTextEdit::ApplyColors()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Text, CWBQtPainter::ToQColor(m_textColor));
    pal.setColor(QPalette::Base, CWBQtPainter::ToQColor(m_backColor));
    pal.setColor(QPalette::Window, CWBQtPainter::ToQColor(m_backColor));  // around the text's inset
    setPalette(pal);
    viewport()->update();
}

QSize CWBTextEdit::CharSize() const
{
    const QFontMetrics fm(font());
    return {std::max(1, fm.horizontalAdvance(QLatin1Char('A'))), std::max(1, fm.height())};
}

QString CWBTextEdit::ControlText() const
{
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

std::string CWBTextEdit::TextUtf8() const
{
    std::string text = ControlText().toStdString();
    std::string gbk = qv::Utf8ToGbk(text);
    if (gbk.size() <= static_cast<std::size_t>(kMaxBytes))
        return text;
    // Only text the program set can be longer; cut at a whole character, or it would reach
    // the other members and a reopened board empty.
    gbk.resize(qv::GbkWholePrefix(gbk, kMaxBytes));
    return qv::GbkToUtf8(gbk);
}

QSize CWBTextEdit::DrawnSize(const QSize& text) const
{
    // The text's inset before it, as much after it, and the border.
    return {text.width() + 2 * m_inset.x() + frameWidth() + cursorWidth(),
            text.height() + 2 * m_inset.y() + frameWidth()};
}

int CWBTextEdit::BoardInset(int at, int pageStart) const
{
    if (m_page.isEmpty())
        return static_cast<int>(CTextObj::kTextMargin);
    // The box's page coordinate as the canvas takes it from the box, and the text's, a margin
    // in, as the canvas draws it.
    const long long page = (static_cast<long long>(at) - pageStart) * m_denominator / m_numerator;
    return pageStart + static_cast<int>((page + CTextObj::kTextMargin) * m_numerator / m_denominator) - at;
}

void CWBTextEdit::Resize(int w, int h)
{
    Refit();
    // The control's measure in "A" widths fits its own font; a font drawn wider than that,
    // characters from a fallback font, and the text as the board magnifies it still show
    // whole, laid out as the board lays it out: fallback fonts (Chinese), tabs, and lines as
    // high as the editor stacks them, which can be more than "A" is high.
    const CWBTextLayout layout(toPlainText(), font());
    const QSize drawn = DrawnSize(layout.Size());
    const auto zoomed = [&](LONG v) {
        return static_cast<int>((static_cast<long long>(v) * m_numerator + m_denominator - 1) / m_denominator);
    };
    if (!m_page.isEmpty()) {
        w = std::min(w, m_page.width());
        h = std::min(h, m_page.height());
    }
    const QSize size(std::max({1, w, drawn.width(), zoomed(m_pageBox.cx)}),
                     std::max({1, h, drawn.height(), zoomed(m_pageBox.cy)}));
    resize(size);
    QPoint at = pos();
    if (!m_page.isEmpty()) {
        // Moved left and up from where it was opened as far as it would pass the page's end.
        const auto keep = [](int at, int start, int length, int size) {
            return std::max(start, std::min(at, start + length - size));
        };
        at = {keep(m_anchor.x(), m_page.left(), m_page.width(), size.width()),
              keep(m_anchor.y(), m_page.top(), m_page.height(), size.height())};
    }
    // The text is shown where the board will draw it, inside the border: a page shown
    // smaller can draw it on the border, and the box then moves a pixel left or up.
    const auto inside = [&](int& v, int pageStart) {
        while (BoardInset(v, pageStart) < frameWidth() && v > pageStart)
            --v;
        return std::max(BoardInset(v, pageStart), frameWidth());
    };
    m_inset = {inside(at.rx(), m_page.left()), inside(at.ry(), m_page.top())};
    move(at);
    // The board also moves a glyph that would reach out of the box inside.
    const QPoint shift(qRound(layout.Shift().x()), qRound(layout.Shift().y()));
    setViewportMargins(m_inset.x() + shift.x() - frameWidth(), m_inset.y() + shift.y() - frameWidth(), 0, 0);
}

void CWBTextEdit::Remeasure(bool extraLine)
{
    const QString text = ControlText();
    const QSize c = CharSize();
    int lines = 1;
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r'))
            ++lines;
    }
    if (text.endsWith(QLatin1Char('\n')) && m_lastChar == Qt::Key_Backspace)
        --lines;
    // Runs between CRs, each with its CR, in the bytes the control counts.
    int widest = 0;
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype cr = text.indexOf(QLatin1Char('\r'), from);
        const qsizetype end = cr < 0 ? text.size() : cr + 1;
        widest = std::max(widest, CodePageBytes(QStringView(text).mid(from, end - from)));
        from = end;
    }
    m_lines = lines;
    m_widest = widest;
    Resize(c.width() * (widest + 1) + c.width() / 2 + 6, ((extraLine ? lines + 1 : lines) * c.height()) + 4);
}

void CWBTextEdit::Grow(int k)
{
    const QString text = ControlText();
    const QSize c = CharSize();
    if (m_widest == 0) {
        Resize((CodePageBytes(text) + k + 1) * c.width() + c.width() / 2 + 6, c.height() + 4);
        return;
    }
    const qsizetype cr = text.lastIndexOf(QLatin1Char('\r'));
    const int current = cr < 0 ? CodePageBytes(text) : CodePageBytes(QStringView(text).mid(cr + 1)) + 1;
    m_widest = std::max(m_widest, current);
    const bool hasCr = cr >= 0;
    Resize((k + m_widest) * c.width() + c.width() / 2 + 6, (m_lines + (hasCr ? 1 : 0)) * c.height() + 4);
}

int CWBTextEdit::UsedBytes() const
{
    return GbkBytes(toPlainText());
}

QString CWBTextEdit::TextAfter(const QString& text, int replaceStart, int replaceLength) const
{
    // A copy of the document takes the text as the editor would, so line and paragraph
    // separators of any kind count as the line breaks the record will carry.
    const std::unique_ptr<QTextDocument> scratch(document()->clone());
    const QTextCursor own = textCursor();
    QTextCursor cursor(scratch.get());
    cursor.setPosition(own.anchor());
    cursor.setPosition(own.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Qt leaves a replacement end that lies outside the text where it was.
    const auto moveBy = [&](int delta, QTextCursor::MoveMode mode) {
        const int to = cursor.position() + delta;
        if (to >= 0 && to < scratch->characterCount())
            cursor.setPosition(to, mode);
    };
    moveBy(replaceStart, QTextCursor::MoveAnchor);
    moveBy(replaceLength, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    return scratch->toPlainText();
}

bool CWBTextEdit::Fits(const QString& text, int replaceStart, int replaceLength) const
{
    return GbkBytes(TextAfter(text, replaceStart, replaceLength)) <= kMaxBytes;
}

QString CWBTextEdit::FittingPart(const QString& text, int replaceStart, int replaceLength) const
{
    // Two UTF-16 units cost at least one byte, so nothing past this window fits.
    const QString head = text.left(2 * static_cast<qsizetype>(kMaxBytes) + 2);
    std::vector<qsizetype> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary())
        ends.push_back(end);
    // The bytes only grow with the part taken.
    const auto past = std::partition_point(
        ends.begin(), ends.end(), [&](qsizetype end) { return Fits(head.left(end), replaceStart, replaceLength); });
    return past == ends.begin() ? QString() : head.left(*(past - 1));
}

void CWBTextEdit::UpdateUsage()
{
    if (!m_usage)
        return;
    const int used = UsedBytes();
    m_usage->setText(QString::fromStdString(FormatLangInts(m_usageFormat, {used, kMaxBytes})));
    QPalette pal = m_usage->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, used >= kMaxBytes ? QColor(192, 0, 0) : QColor(64, 64, 64));
    m_usage->setPalette(pal);
    m_usage->adjustSize();
    PlaceUsage();
}

void CWBTextEdit::PlaceUsage()
{
    const QWidget* canvas = m_usage ? m_usage->parentWidget() : nullptr;
    if (!canvas)
        return;
    // Under the box, or above it when the canvas ends first.
    const QRect box = geometry();
    const QSize size = m_usage->size();
    int y = box.bottom() + 3;
    if (y + size.height() > canvas->height())
        y = std::max(0, box.top() - 3 - size.height());
    const int x = std::clamp(box.left(), 0, std::max(0, canvas->width() - size.width()));
    m_usage->move(x, y);
    m_usage->raise();
}

void CWBTextEdit::moveEvent(QMoveEvent* event)
{
    QPlainTextEdit::moveEvent(event);
    PlaceUsage();
}

void CWBTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    PlaceUsage();
}

void CWBTextEdit::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    if (m_usage) {
        PlaceUsage();
        m_usage->show();
    }
}

void CWBTextEdit::hideEvent(QHideEvent* event)
{
    if (m_usage)
        m_usage->hide();
    QPlainTextEdit::hideEvent(event);
}

void CWBTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A character that does not fit is not taken; the usage label shows why.
    const QString typed = enter ? QStringLiteral("\n") : event->text();
    if ((enter || MayInsert(*event)) && !Fits(typed)) {
        event->accept();
        return;
    }
    if (enter) {
        m_lastChar = Qt::Key_Return;
        Remeasure(true);
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Backspace) {
        m_lastChar = Qt::Key_Backspace;
        Remeasure(false);
    } else if (!typed.isEmpty()) {
        const ushort code = typed.at(0).unicode();
        m_lastChar = code;
        if (code == 46) {
            Remeasure(false);
        } else if (code >= 128) {
            Grow(2);
        } else if (code >= 32) {
            Grow(1);
        }
    }
}

void CWBTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = FittingPart(event->commitString(), event->replacementStart(), event->replacementLength());
    if (commit == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
    } else {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(commit, event->replacementStart(), event->replacementLength());
        QPlainTextEdit::inputMethodEvent(&cut);
    }
    // Committed text from an input method (Chinese) is wide: two cells per character.
    if (!commit.isEmpty())
        Grow(2 * static_cast<int>(commit.size()));
}

void CWBTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source == nullptr || !source->hasText())
        return;
    // A pasted or dropped text is cut at the last whole character that fits.
    const QString text = FittingPart(source->text());
    if (text.isEmpty())
        return;
    insertPlainText(text);
    m_lastChar = 0;
    Remeasure(false);
}
