#pragma once
// Static text drawn straight on the dialog's painted background, in its own colour and
// font; a text change repaints the parent under the whole control.

#include <QFont>
#include <QString>
#include <QWidget>

#include "platform/WinTypes.h"

class CTransparentStatic : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit CTransparentStatic(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    void SetTextColor(COLORREF color);
    COLORREF TextColor() const { return m_textColor; }
    void SetBoldFont();      // UI font, 2 px taller, weight 700
    void SetSemiBoldFont();  // UI font, 1 px taller, weight 600
    void SetLeftAlign()
    {
        m_leftAligned = true;
        update();
    }
    void ClearLeftAlign()
    {
        m_leftAligned = false;
        update();
    }
    void SetCenteredText()
    {
        m_centeredWrap = true;
        update();
    }
    void SetCentered(bool on)
    {
        m_centered = on;
        update();
    }
    const QFont& TextFont() const { return m_font; }
    // The DrawText format the current alignment gives.
    UINT Format() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    COLORREF m_textColor = 0;
    bool m_centeredWrap = false;
    QFont m_font;
    bool m_leftAligned = false;
    bool m_centered = false;
};
