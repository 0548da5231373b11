#pragma once
// One page of a whiteboard document: its drawing objects in drawing order, owned. A page
// may also name its background picture (a file of the document's picture set).

#include <memory>
#include <string>
#include <vector>

#include "whiteboard/DrawObj.h"

class CWBPage {
public:
    using ObjectList = std::vector<std::unique_ptr<CDrawObj>>;

    void AddObject(std::unique_ptr<CDrawObj> obj) { m_objects.push_back(std::move(obj)); }
    // Takes the object with the id out of the page; nullptr when it is not there.
    std::unique_ptr<CDrawObj> RemoveObject(LONG id);
    CDrawObj* FindObject(LONG id) const;
    const ObjectList& Objects() const { return m_objects; }
    void Clear() { m_objects.clear(); }
    // The page's background picture file; empty for none.
    const std::string& PicturePath() const { return m_picturePath; }
    void SetPicturePath(std::string path) { m_picturePath = std::move(path); }

private:
    ObjectList m_objects;
    std::string m_picturePath;
};
