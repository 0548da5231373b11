/*
 * Shows the replayed chat in a read-only plain-text view that fills the panel below its title
 * area. Each appended line gets its own paragraph, a colour chosen by its part, and normal weight
 * with no underline. The view scrolls to the end after each line.
 */
#include "player/ChatRecordPanel.h"

#include <QScrollBar>
#include <QTextEdit>

#include "common/ui/UiDraw.h"

CChatRecordPanel::CChatRecordPanel(QWidget* parent)
    : CPlayerPanel(kDialogId, "IDS_PLAYER_CHAT_TITLE", parent), m_view(new QTextEdit(this))
{
    m_view->setReadOnly(true);
    m_view->setAcceptRichText(false);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setProperty("controlId", 1034);
}

void CChatRecordPanel::AppendLine(BYTE part, const char* text)
{
    QTextCursor cursor = m_view->textCursor();
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    // Part 3 takes the header colour; every other part takes the text colour.
    format.setForeground(ToQColor(part == 3 ? m_headerColor : m_textColor));
    format.setFontWeight(QFont::Normal);
    format.setFontUnderline(false);
    // No new block before the first line, so the view never starts with an empty paragraph.
    if (!m_view->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(QString::fromUtf8(text != nullptr ? text : ""), format);
    m_view->setTextCursor(cursor);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void CChatRecordPanel::Clear()
{
    m_view->clear();
}

void CChatRecordPanel::resizeEvent(QResizeEvent*)
{
    // Leaves 5-pixel margins at the sides, 31 pixels at the top and 3 at the bottom.
    m_view->setGeometry(5, 31, width() - 10, height() - 34);
    update();
}
