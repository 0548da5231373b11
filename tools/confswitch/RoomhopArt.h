#pragma once
// The room-switch window's background, OK button pictures and icon, drawn from code at
// run time (no opaque art in the repository), by their resource ids.

#include <QPixmap>

QPixmap RoomhopBitmap(int id);
