#pragma once
// A loaded skin: the folder Skins/<Name>/ below the program folder holding one
// <id>.png (or <id>.bmp) per resource id. Cursors carry their hot spot in the PNG's
// "HotX"/"HotY" text fields.

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <map>
#include <mutex>
#include <string>

class CSkinLibrary {
public:
    // Loads the skin at relativePath ("Skins/<Name>") below appDir; null when the name is
    // not one plain folder name or the folder does not exist.
    static CSkinLibrary* Load(const std::string& appDir, const std::string& relativePath);

    const std::string& Folder() const { return m_folder; }
    // Null image when the file is missing; a corrupt file is refused with a trace line.
    // A picture is decoded once per loaded skin (a skin switch loads a new library).
    QImage LoadBitmap(int id) const;
    QCursor LoadCursor(int id) const;
    QIcon LoadIcon(int id) const;

    // True for a skin name that stays inside the Skins folder: not empty, no '/', '\\',
    // not "." or "..", no control characters.
    static bool IsSafeName(const std::string& name);

private:
    explicit CSkinLibrary(std::string folder) : m_folder(std::move(folder)) {}
    QString FileFor(int id) const;

    QImage ReadBitmap(int id) const;

    std::string m_folder;  // ending in '/'
    mutable std::mutex m_cacheLock;
    mutable std::map<int, QImage> m_cache;  // decoded pictures; QImage copies share their data
};
