#include "whiteboard/ui/WBTextEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextBlock>

#include "platform/TextCodec.h"
#include "whiteboard/WBDrawSettings.h"
#include "whiteboard/ui/WBQtPainter.h"

CWBTextEdit::CWBTextEdit(QWidget* parent) : QPlainTextEdit(parent), m_font(DefaultWBFont())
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
    resize(1, 1);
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

void CWBTextEdit::TrimToLimit()
{
    QString text = toPlainText();
    if (qv::Utf8ToGbk(ControlText().toStdString()).size() <= static_cast<std::size_t>(kMaxBytes))
        return;
    while (!text.isEmpty()) {
        text.chop(1);
        QString crlf = text;
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        if (qv::Utf8ToGbk(crlf.toStdString()).size() <= static_cast<std::size_t>(kMaxBytes))
            break;
    }
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void CWBTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_lastChar = Qt::Key_Return;
        Remeasure(true);
        QPlainTextEdit::keyPressEvent(event);
        TrimToLimit();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    TrimToLimit();
    const QString typed = event->text();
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
    QPlainTextEdit::inputMethodEvent(event);
    TrimToLimit();
    // Committed text from an input method (Chinese) is wide: two cells per character.
    if (!event->commitString().isEmpty())
        Grow(2 * static_cast<int>(event->commitString().size()));
}
