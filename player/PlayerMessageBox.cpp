/*
 * Builds the suite's message box unchanged and tags it with the player's dialog id in the
 * playerDialogId property.
 */
#include "player/PlayerMessageBox.h"

CPlayerMessageBox::CPlayerMessageBox(const QString& title, const QString& text, int autoCloseSeconds, int buttons,
                                     QWidget* parent)
    : CDlgMessageBox(title, text, autoCloseSeconds, buttons, parent)
{
    setProperty("playerDialogId", kPlayerDialogId);
}
