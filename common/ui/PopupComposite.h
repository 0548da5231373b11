#pragma once
// A hover tip made of three top-most pop-ups side by side: a left picture, a label as
// wide as its text on the label picture, and a right picture; the two end pictures are
// shaped by their alpha.

#include <QImage>
#include <QString>
#include <QWidget>

class CPopupComposite {
public:
    CPopupComposite();
    ~CPopupComposite();
    CPopupComposite(const CPopupComposite&) = delete;
    CPopupComposite& operator=(const CPopupComposite&) = delete;

    // Skin ids of the left picture, the label's picture and the right picture.
    bool Create(int leftId, int labelId, int rightId);
    // At (x, y) on the screen with text; an empty text does nothing.
    void ShowAt(int x, int y, const QString& text, int tag);
    void Hide();
    bool IsVisible() const;

    const QString& Text() const { return m_text; }
    int Tag() const { return m_tag; }
    QWidget* LeftWindow() const { return m_left; }
    QWidget* LabelWindow() const { return m_label; }
    QWidget* RightWindow() const { return m_right; }

private:
    QWidget* m_left = nullptr;
    QWidget* m_label = nullptr;
    QWidget* m_right = nullptr;
    QString m_text;
    int m_tag = 0;
};
