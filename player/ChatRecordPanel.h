#pragma once
// The chat-record panel (dialog 200): the replayed conference chat, header lines and
// message lines each in the colour the recording gave them. UI thread only.

#include "platform/WinTypes.h"
#include "player/PlayerPanel.h"

class QTextEdit;

class CChatRecordPanel : public CPlayerPanel {
    Q_OBJECT
public:
    static constexpr int kDialogId = 200;
    explicit CChatRecordPanel(QWidget* parent);

    void SetHeaderColor(COLORREF color) { m_headerColor = color; }
    void SetTextColor(COLORREF color) { m_textColor = color; }
    // part 3: a header line, part 4: a message line (UTF-8).
    void AppendLine(BYTE part, const char* text);
    void Clear();
    QTextEdit* View() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextEdit* m_view;
    COLORREF m_headerColor = RGB(0x37, 0x37, 0x37);
    COLORREF m_textColor = 0;
};
