#pragma once
// The canvas's in-place text editor: a bordered multi-line edit that grows with what is
// typed (lines counted in GBK bytes, in the width and height of "A" in its font, and never
// smaller than the text as the board draws it), holds no more than a text record carries
// (177 GBK bytes, line breaks as CR LF) whichever way text comes in, shows beside itself
// how much of that is used, and paints in its own text and background colours.
// It shows the text at the height and in the place the board will draw it: the font's
// height, or less where the page would not hold the text whole; it stays on the page,
// moving left and up as the text grows. UI thread only.

#include <QPlainTextEdit>
#include <QPointer>

#include "whiteboard/TextObj.h"
#include "whiteboard/WBTypes.h"

class QLabel;

class CWBTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kControlId = 10001;
    // What a text record keeps: a longer text reaches the other members and a reopened
    // board empty.
    static constexpr int kMaxBytes = static_cast<int>(CTextObj::kMaxBody - CTextObj::kBodyHead);

    // parent: the canvas, which also holds the usage label.
    explicit CWBTextEdit(QWidget* parent);
    ~CWBTextEdit() override;

    // The font as the text box will carry it (page pixels); shown zoomed.
    void SetFont(const LOGFONTA& font);
    const LOGFONTA& Font() const { return m_font; }
    // The canvas's zoom, where the page lies in the canvas and its size in page pixels
    // (0 x 0: no page to stay on).
    void SetPage(int numerator, int denominator, const QRect& pageInCanvas, WBSize pageSize);
    // Opens the box at a canvas position (moved left and up where the page ends first).
    void Place(QPoint at);
    // The page pixel height the text is shown and will be drawn at.
    int TextHeight() const { return m_textHeight; }
    // Page pixels the box needs to hold the text drawn whole at 1:1.
    WBSize PageBoxSize() const { return m_pageBox; }
    void SetTextColor(COLORREF color);
    void SetBackColor(COLORREF color);
    COLORREF TextColor() const { return m_textColor; }
    COLORREF BackColor() const { return m_backColor; }
    // The text with line breaks as CR LF, as the record carries it: never over the limit
    // (text set past it by the program is cut at a whole character).
    std::string TextUtf8() const;
    int WidestLine() const { return m_widest; }
    int LineCount() const { return m_lines; }
    // Re-measures the box from the whole text (extraLine: one line more).
    void Remeasure(bool extraLine);
    // Grows the box by k characters (GBK bytes) from the current line.
    void Grow(int k);
    // GBK bytes of the text as the record will carry it.
    int UsedBytes() const;
    // The label that shows the bytes used and the limit (null once gone).
    QLabel* UsageLabel() const { return m_usage; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QSize CharSize() const;
    // The box's size that shows the whole text as drawn (text: its layout's size), with the
    // caret after it.
    QSize DrawnSize(const QSize& text) const;
    // How far in from a box edge at canvas coordinate at (one axis, the page starting at
    // pageStart) the board draws the box's text.
    int BoardInset(int at, int pageStart) const;
    void ApplyColors();
    // Fits the text's height to the page and shows the text at it.
    void Refit();
    // Resizes to w x h (no larger than the page), or to the drawn text's size where that is
    // larger, and keeps the box on the page.
    void Resize(int w, int h);
    // The text as the edit control holds it: lines joined with CR LF.
    QString ControlText() const;
    // The plain text once text is inserted in place of the selection and then of the
    // range replaceStart, replaceLength around the cursor (as an input method replaces).
    QString TextAfter(const QString& text, int replaceStart = 0, int replaceLength = 0) const;
    bool Fits(const QString& text, int replaceStart = 0, int replaceLength = 0) const;
    // The longest start of text, in whole characters as the reader sees them, that fits.
    QString FittingPart(const QString& text, int replaceStart = 0, int replaceLength = 0) const;
    void UpdateUsage();
    void PlaceUsage();

    LOGFONTA m_font;
    int m_numerator = 1;
    int m_denominator = 1;
    QRect m_page;
    WBSize m_pageSize;
    QPoint m_anchor;
    QPoint m_inset{CTextObj::kTextMargin, CTextObj::kTextMargin};  // of the text, in the box
    int m_textHeight = 0;
    WBSize m_pageBox;
    COLORREF m_textColor = 0;
    COLORREF m_backColor = 0xFFFFFF;
    int m_widest = 0;
    int m_lines = 0;
    int m_lastChar = 0;
    QPointer<QLabel> m_usage;
    std::string m_usageFormat;
};
