#pragma once
// Drawing on a canvas as a user does and reading back what it shows: mouse drags on a
// widget (the canvas's viewport) and where a colour lies in a picture. Qt only, so the
// client's tests, which reach the whiteboard only through its widgets, use it too.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <initializer_list>

namespace wbtest {

inline void MouseAt(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

// Press at the first point, move through the others with the button down, release at the last.
inline void Drag(QWidget* widget, std::initializer_list<QPoint> points)
{
    auto it = points.begin();
    MouseAt(widget, QEvent::MouseButtonPress, *it, Qt::LeftButton);
    for (++it; it != points.end(); ++it)
        MouseAt(widget, QEvent::MouseMove, *it, Qt::LeftButton);
    MouseAt(widget, QEvent::MouseButtonRelease, *(points.end() - 1), Qt::NoButton);
}

// Keys as a keyboard sends them, Enter for each line feed.
inline void TypeKeys(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        const bool enter = ch == QLatin1Char('\n');
        QKeyEvent key(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier,
                      enter ? QStringLiteral("\r") : QString(ch));
        QApplication::sendEvent(widget, &key);
    }
}

// What the widget itself shows, without its child windows (the live-pointer marker, the
// text editor).
inline QImage Picture(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// The bounding box of the pixels within 60 of colour in each channel.
inline QRect Bounds(const QImage& image, QRgb colour)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
                std::abs(qBlue(p) - qBlue(colour)) < 60)
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

}  // namespace wbtest
