#pragma once
// A colour swatch: a click opens the colour dialog, keeps its answer (the old colour
// when cancelled) and posts WM_COLORBUTTON_CHANGE with the colour to the notify window.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/WinTypes.h"

class CColorButton : public QWidget {
    Q_OBJECT
public:
    // Asks the user for a colour starting at initial; false when cancelled.
    using Chooser = std::function<bool(COLORREF initial, COLORREF* chosen, QWidget* parent)>;

    explicit CColorButton(QWidget* parent = nullptr);

    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    void SetNotifyWindow(QObject* window) { m_notify = window; }
    // Replaces the colour dialog (tests); an empty function restores it.
    static void SetChooser(Chooser chooser);
    // Asks through the current chooser (the colour dialog unless a test replaced it).
    static bool Choose(COLORREF initial, COLORREF* chosen, QWidget* parent);

    static constexpr COLORREF kBorderColor = 0xC7F3E2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    COLORREF m_color = 0;
    QPointer<QObject> m_notify;
};
