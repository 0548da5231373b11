/*
 * Gives the skinned dialogs their background. LoadDialogPicture looks for the named picture in the
 * skin folder. PaintDialogFace draws that picture when the dialog has one, and otherwise paints a
 * face in the skin's colours. SetRoundCorners clips the dialog to a rounded outline taken from its
 * rect at call time, so it has to be called again after the dialog changes size.
 */
#include "client/app/LoginBackground.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "common/LangText.h"
#include "common/ui/BitmapDialog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "platform/Paths.h"

void LoadDialogPicture(CBitmapDialog* dialog, const std::string& name)
{
    // The .bmp is tried before the .png, so a skin with both uses the .bmp; with neither, the
    // dialog's background is left unchanged.
    for (const char* extension : {".bmp", ".png"}) {
        const std::string relative = "Skins/" + name + extension;
        if (qv::FileExists(g_strAppDir + relative)) {
            dialog->LoadBackground(relative);
            return;
        }
    }
}

void PaintDialogFace(CBitmapDialog* dialog, QPainter& painter)
{
    if (dialog->DrawBackground(painter))
        return;
    const QRect all = dialog->rect();
    // A skin colour of 0 counts as unset and falls back to the built-in colour.
    const QColor body = g_SkinInfo.crBack ? ToQColor(g_SkinInfo.crBack) : QColor(236, 242, 250);
    const QColor line = g_SkinInfo.crLine ? ToQColor(g_SkinInfo.crLine) : QColor(90, 130, 190);
    painter.fillRect(all, body);
    QLinearGradient band(0, 0, 0, 44);
    band.setColorAt(0, line.lighter(130));
    band.setColorAt(1, line);
    painter.fillRect(QRect(0, 0, all.width(), 44), band);
    painter.setPen(line);
    painter.drawRect(all.adjusted(0, 0, -1, -1));
}

void SetRoundCorners(CBitmapDialog* dialog)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(dialog->rect()), 3.5, 3.5);
    dialog->setMask(QRegion(path.toFillPolygon().toPolygon()));
}
