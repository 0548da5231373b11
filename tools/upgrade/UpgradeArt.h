#pragma once
// The upgrade window's frame pieces, buttons and icon, drawn from code at run time (no
// opaque art in the repository), by their resource ids.

#include <QPixmap>

QPixmap UpgradeBitmap(int id);
