#pragma once
// The shape the whiteboard's small progress dialogs share: 330 x 120 with corners rounded
// by 7, centred on the screen of the window they belong to, with the skinned "hide" and
// "cancel" buttons at the bottom right.

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "common/ui/SkinButton.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

inline void LayOutProgressDialog(QWidget* dialog, CSkinButton* hide, CSkinButton* cancel)
{
    for (CSkinButton* b : {hide, cancel}) {
        b->SetBitmaps(119, 116, 118, 117);
        b->SetDrawCaption(true);
        b->setFont(g_fontUI);
    }
    hide->setGeometry(197, 93, 55, 22);
    cancel->setGeometry(264, 93, 55, 22);
    dialog->setFixedSize(330, 120);
    dialog->setMask(RoundRectRegion(330, 120, 7, 7));
    const QWidget* owner = dialog->parentWidget();
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    }
}
