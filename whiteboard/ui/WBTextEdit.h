#pragma once
// The canvas's in-place text editor: a bordered multi-line edit that grows with what is
// typed (measured in the width and height of "A" in its font), holds at most 256 GBK
// bytes, and paints in its own text and background colours. UI thread only.

#include <QPlainTextEdit>

#include "whiteboard/WBTypes.h"

class CWBTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kControlId = 10001;
    static constexpr int kMaxBytes = 256;

    explicit CWBTextEdit(QWidget* parent);

    void SetFont(const LOGFONTA& font);
    const LOGFONTA& Font() const { return m_font; }
    void SetTextColor(COLORREF color);
    void SetBackColor(COLORREF color);
    COLORREF TextColor() const { return m_textColor; }
    COLORREF BackColor() const { return m_backColor; }
    // The text with CR LF line breaks turned to CR LF as the edit control keeps them.
    std::string TextUtf8() const;
    int WidestLine() const { return m_widest; }
    int LineCount() const { return m_lines; }
    // Re-measures the box from the whole text (extraLine: one line more).
    void Remeasure(bool extraLine);
    // Grows the box by k characters from the current line.
    void Grow(int k);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    QSize CharSize() const;
    void ApplyColors();
    void Resize(int w, int h);
    // The text as the edit control holds it: lines joined with CR LF.
    QString ControlText() const;
    void TrimToLimit();

    LOGFONTA m_font;
    COLORREF m_textColor = 0;
    COLORREF m_backColor = 0xFFFFFF;
    int m_widest = 0;
    int m_lines = 0;
    int m_lastChar = 0;
};
