/*
 * Serves skin pictures from one folder below the program folder. Load accepts only a single plain
 * folder name that exists. LoadBitmap looks up <id>.png, then <id>.bmp, decodes it once under a
 * lock and caches it by id, and the cursor and icon loaders build on LoadBitmap.
 */
#include "common/ui/SkinLibrary.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>

#include "common/TraceLog.h"
#include "platform/Paths.h"

bool CSkinLibrary::IsSafeName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char ch : name) {
        // Rejecting both separators and control bytes keeps the name one path component; "..\\x"
        // fails here.
        if (ch == '/' || ch == '\\' || ch < 0x20 || ch == 0x7F)
            return false;
    }
    return true;
}

CSkinLibrary* CSkinLibrary::Load(const std::string& appDir, const std::string& relativePath)
{
    const std::string prefix = "Skins/";
    if (relativePath.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    const std::string name = relativePath.substr(prefix.size());
    if (!IsSafeName(name)) {
        // An empty name is refused without a trace line.
        if (!name.empty())
            WriteTrace("Skin name refused: %s\r\n", name.c_str());
        return nullptr;
    }
    const std::string folder = appDir + prefix + name + "/";
    if (!qv::IsDirectory(folder))
        return nullptr;
    return new CSkinLibrary(folder);
}

QString CSkinLibrary::FileFor(int id) const
{
    const QString base = QString::fromStdString(m_folder) + QString::number(id);
    // A PNG wins when both files exist.
    if (QFile::exists(base + QStringLiteral(".png")))
        return base + QStringLiteral(".png");
    if (QFile::exists(base + QStringLiteral(".bmp")))
        return base + QStringLiteral(".bmp");
    return QString();
}

QImage CSkinLibrary::LoadBitmap(int id) const
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    auto it = m_cache.find(id);
    if (it != m_cache.end())
        return it->second;
    QImage image = ReadBitmap(id);
    // Only decoded pictures are cached, so a missing file is looked for again on every request.
    if (!image.isNull())
        m_cache.emplace(id, image);
    return image;
}

QImage CSkinLibrary::ReadBitmap(int id) const
{
    const QString file = FileFor(id);
    if (file.isEmpty())
        return QImage();
    QImageReader reader(file);
    // The format comes from the file's bytes, not its extension.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) {
        WriteTrace("Skin bitmap %d refused: %s\r\n", id, reader.errorString().toUtf8().constData());
        return QImage();
    }
    if (image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_ARGB32);
    // Callers always get ARGB32 or RGB32, whatever the file held.
    return image.convertToFormat(QImage::Format_RGB32);
}

QCursor CSkinLibrary::LoadCursor(int id) const
{
    const QImage image = LoadBitmap(id);
    if (image.isNull())
        return QCursor();
    // The hot spot comes from the file: keep it on the picture.
    const int hx = std::clamp(image.text(QStringLiteral("HotX")).toInt(), 0, image.width() - 1);
    const int hy = std::clamp(image.text(QStringLiteral("HotY")).toInt(), 0, image.height() - 1);
    return QCursor(QPixmap::fromImage(image), hx, hy);
}

QIcon CSkinLibrary::LoadIcon(int id) const
{
    const QImage image = LoadBitmap(id);
    if (image.isNull())
        return QIcon();
    return QIcon(QPixmap::fromImage(image));
}
