#pragma once
// A two-state tab: the selected or the normal skin picture, loaded at every paint, with
// a black caption in the UI font.

#include <QAbstractButton>

#include "platform/WinTypes.h"

class CTabButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CTabButton(QWidget* parent = nullptr);

    void SetBitmaps(int selectedId, int normalId);
    void Select();
    void Deselect();
    bool IsSelected() const { return m_selected; }
    void SetText(const char* text);    // the owner repaints
    void SetAltTextColor(COLORREF) {}  // the caption stays black
    void SetMultiLine(bool on) { m_multiLine = on; }
    // The caption rectangle of the current state, and the DrawText format of the caption.
    QRect CaptionRect() const;
    UINT CaptionFormat() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    bool m_multiLine = false;
    int m_selectedId = -1;
    int m_normalId = -1;
};
