/*
 * Finds or takes out an object by id with a linear scan in drawing order, so with duplicate ids
 * the earliest object wins.
 */
#include "whiteboard/WBPage.h"

std::unique_ptr<CDrawObj> CWBPage::RemoveObject(LONG id)
{
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        if ((*it)->GetId() == id) {
            auto obj = std::move(*it);
            m_objects.erase(it);
            return obj;
        }
    }
    return nullptr;
}

CDrawObj* CWBPage::FindObject(LONG id) const
{
    for (const auto& obj : m_objects) {
        if (obj->GetId() == id)
            return obj.get();
    }
    return nullptr;
}
