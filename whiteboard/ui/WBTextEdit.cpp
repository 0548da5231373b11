#include "whiteboard/ui/WBTextEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTextBlock>

#include "common/LangText.h"
#include "common/ui/UiFont.h"
#include "platform/TextCodec.h"
#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/ui/WBQtPainter.h"

namespace {

// GBK bytes of a plain text whose line breaks the record keeps as CR LF.
int GbkBytes(QString plain)
{
    plain.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return static_cast<int>(qv::Utf8ToGbk(plain.toStdString()).size());
}

// What the edit control would insert for a typed text (as Qt's text control decides).
bool Inserts(const QString& typed)
{
    return !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == QLatin1Char('\t'));
}

}  // namespace

CWBTextEdit::CWBTextEdit(QWidget* parent)
    : QPlainTextEdit(parent), m_font(DefaultWBFont()), m_usageFormat(LoadLangString("IDS_WBTEXT_BYTES"))
{
    setObjectName(QStringLiteral("wbTextEdit"));
    setProperty("controlId", kControlId);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    document()->setDocumentMargin(1);
    QPlainTextEdit::setFont(CWBQtPainter::ToQFont(m_font));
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
    connect(this, &QPlainTextEdit::textChanged, this, [this] { UpdateUsage(); });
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
    QPlainTextEdit::setFont(CWBQtPainter::ToQFont(m_font));
    Remeasure(false);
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
    return ControlText().toStdString();
}

void CWBTextEdit::Resize(int w, int h)
{
    resize(std::max(1, w), std::max(1, h));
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
    int widest = 0, run = 0;
    for (const QChar ch : text) {
        ++run;
        if (ch == QLatin1Char('\r')) {
            widest = std::max(widest, run);
            run = 0;
        }
    }
    widest = std::max(widest, run);
    m_lines = lines;
    m_widest = widest;
    Resize(c.width() * (widest + 1) + c.width() / 2 + 6, ((extraLine ? lines + 1 : lines) * c.height()) + 4);
}

void CWBTextEdit::Grow(int k)
{
    const QString text = ControlText();
    const QSize c = CharSize();
    if (m_widest == 0) {
        Resize((static_cast<int>(text.size()) + k + 1) * c.width() + c.width() / 2 + 6, c.height() + 4);
        return;
    }
    const int cr = static_cast<int>(text.lastIndexOf(QLatin1Char('\r')));
    const int current = cr < 0 ? static_cast<int>(text.size()) : static_cast<int>(text.size()) - cr - 1 + 1;
    m_widest = std::max(m_widest, current);
    const bool hasCr = cr >= 0;
    Resize((k + m_widest) * c.width() + c.width() / 2 + 6, (m_lines + (hasCr ? 1 : 0)) * c.height() + 4);
}

int CWBTextEdit::UsedBytes() const
{
    return GbkBytes(toPlainText());
}

QString CWBTextEdit::FittingPart(const QString& text) const
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QTextCursor cursor = textCursor();
    QString kept = toPlainText();
    kept.remove(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    const int room = kMaxBytes - GbkBytes(kept);
    int used = 0;
    qsizetype end = 0;
    while (end < plain.size()) {
        // A character outside the basic plane is a surrogate pair: never split it.
        const qsizetype n =
            (plain.at(end).isHighSurrogate() && end + 1 < plain.size() && plain.at(end + 1).isLowSurrogate()) ? 2 : 1;
        const int bytes = GbkBytes(plain.mid(end, n));
        if (used + bytes > room)
            break;
        used += bytes;
        end += n;
    }
    return plain.left(end);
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
    if ((enter || Inserts(typed)) && FittingPart(typed) != typed) {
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
    const QString commit = FittingPart(event->commitString());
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
