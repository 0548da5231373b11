#pragma once
// A skinned text button wider than the skin's button faces: the face's ends keep their
// width and its middle stretches, where the plain button would repeat the whole face.

#include "common/ui/SkinButton.h"

class CWideSkinButton : public CSkinButton {
    Q_OBJECT
public:
    explicit CWideSkinButton(QWidget* parent) : CSkinButton(false, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
