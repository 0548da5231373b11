#pragma once
// A flat group frame with its caption set into the top line; it never takes clicks.

#include <QString>
#include <QWidget>

#include "platform/WinTypes.h"

enum : UINT {
    BS_ICON = 0x40,
    BS_BITMAP = 0x80,
    BS_LEFT = 0x100,
    BS_RIGHT = 0x200,
    BS_CENTER = 0x300,
    BS_FLAT = 0x8000,
};
enum : UINT {
    WS_EX_DLGMODALFRAME = 0x1,
    WS_EX_CLIENTEDGE = 0x200,
    WS_EX_STATICEDGE = 0x20000,
};

class CSkinGroupBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit CSkinGroupBox(QWidget* parent = nullptr, UINT style = 0, UINT exStyle = 0);

    QString text() const { return m_text; }
    void setText(const QString& text);
    void SetStyle(UINT style)
    {
        m_style = style;
        update();
    }
    void SetExStyle(UINT exStyle)
    {
        m_exStyle = exStyle;
        update();
    }

    // The frame rectangle, the caption's x and width and the top line's y of a paint.
    void Layout(QRect* frame, int* captionX, int* captionW, int* lineY) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QFont CaptionFont() const;

    QString m_text;
    UINT m_style;
    UINT m_exStyle;
};
