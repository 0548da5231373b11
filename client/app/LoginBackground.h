#pragma once
// The picture behind the login, room-list and about dialogs: the skin folder's picture
// when it has one, else a painted face in the skin's colours (a title band over a light
// body), so the dialogs stay readable with any skin.

#include <string>

class CBitmapDialog;
class QPainter;

// Loads "Skins/<name>.bmp" (or .png) below the program folder as the dialog's background.
void LoadDialogPicture(CBitmapDialog* dialog, const std::string& name);
// Paints the dialog's background: its picture, else the painted face.
void PaintDialogFace(CBitmapDialog* dialog, QPainter& painter);
// The 7 x 7 rounded corners of the dialogs, over their current size.
void SetRoundCorners(CBitmapDialog* dialog);
