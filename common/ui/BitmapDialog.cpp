/*
 * Loads a dialog's background picture once, sizes the window to it and, for a picture with alpha,
 * masks the window to its opaque pixels; painting tiles the picture over the client area. Resize
 * events reapply the size and shape, and show and hide pass the window to CDialogPlace so it keeps
 * its position across shows.
 */
#include "common/ui/BitmapDialog.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/UiDraw.h"

CBitmapDialog::CBitmapDialog(int dialogId, QWidget* parent) : QDialog(parent), m_dialogId(dialogId)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CBitmapDialog::LoadBackground(const std::string& path)
{
    if (m_background.isNull()) {
        // An absolute path is used as it is; any other is taken relative to g_strAppDir.
        const std::string full = (!path.empty() && path[0] == '/') ? path : g_strAppDir + path;
        QImageReader reader(QString::fromStdString(full));
        QImage image = reader.read();
        // A reason is traced only when the file exists but could not be decoded; a missing file is
        // silent.
        if (image.isNull() && QFile::exists(QString::fromStdString(full)))
            WriteTrace("Background %s refused: %s\r\n", path.c_str(), reader.errorString().toUtf8().constData());
        if (!image.isNull())
            m_background =
                image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    if (!m_background.isNull())
        SetupRegion();
}

void CBitmapDialog::SetupRegion()
{
    if (m_background.isNull() || m_settingUp)
        return;
    // m_settingUp stops the resize below from coming back here through resizeEvent.
    m_settingUp = true;
    resize(m_background.size());
    if (m_background.hasAlphaChannel())
        setMask(RegionFromAlpha(m_background));
    m_settingUp = false;
}

bool CBitmapDialog::DrawBackground(QPainter& painter)
{
    if (m_background.isNull())
        return false;
    FillPattern(painter, rect(), m_background);
    return true;
}

void CBitmapDialog::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    DrawBackground(g);
}

void CBitmapDialog::resizeEvent(QResizeEvent* event)
{
    if (!m_background.isNull() && !isMinimized())
        SetupRegion();
    QDialog::resizeEvent(event);
}

void CBitmapDialog::showEvent(QShowEvent* event)
{
    m_place.OnShow(this);
    QDialog::showEvent(event);
}

void CBitmapDialog::hideEvent(QHideEvent* event)
{
    m_place.OnHide(this);
    QDialog::hideEvent(event);
}
