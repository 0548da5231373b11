// The table of the thirteen drawing classes: type code, class name, constructor.
#include <cstring>

#include "whiteboard/ArrowObj.h"
#include "whiteboard/DrawObj.h"
#include "whiteboard/EllipseObj.h"
#include "whiteboard/EllipsefillObj.h"
#include "whiteboard/IconObj.h"
#include "whiteboard/LineObj.h"
#include "whiteboard/PencilObj.h"
#include "whiteboard/PenObj.h"
#include "whiteboard/PolyObj.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/RectfillObj.h"
#include "whiteboard/RoundrectObj.h"
#include "whiteboard/RoundrectfillObj.h"
#include "whiteboard/TextObj.h"

namespace {

// One row of the table: the type code, the name that CreateDrawObjByClassName matches, and a
// function that builds the object with the given id.
struct ClassEntry {
    DWORD type;
    const char* name;
    std::unique_ptr<CDrawObj> (*make)(LONG id);
};

// One instantiation per row, so each entry holds a plain function pointer; the derived pointer
// converts to the base pointer on return.
template <class T>
std::unique_ptr<CDrawObj> Make(LONG id)
{
    return std::make_unique<T>(id);
}

// Both lookups scan these rows in order and take the first match, so a repeated code or name would
// only ever reach its first row.
constexpr ClassEntry kClasses[] = {
    {WB_OBJ_LINE, "CLineObj", Make<CLineObj>},
    {WB_OBJ_ARROW, "CArrowObj", Make<CArrowObj>},
    {WB_OBJ_RECT, "CRectObj", Make<CRectObj>},
    {WB_OBJ_RECTFILL, "CRectfillObj", Make<CRectfillObj>},
    {WB_OBJ_ROUNDRECT, "CRoundrectObj", Make<CRoundrectObj>},
    {WB_OBJ_ROUNDRECTFILL, "CRoundrectfillObj", Make<CRoundrectfillObj>},
    {WB_OBJ_ELLIPSE, "CEllipseObj", Make<CEllipseObj>},
    {WB_OBJ_ELLIPSEFILL, "CEllipsefillObj", Make<CEllipsefillObj>},
    {WB_OBJ_POLY, "CPolyObj", Make<CPolyObj>},
    {WB_OBJ_TEXT, "CTextObj", Make<CTextObj>},
    {WB_OBJ_PEN, "CPenObj", Make<CPenObj>},
    {WB_OBJ_PENCIL, "CPencilObj", Make<CPencilObj>},
    {WB_OBJ_ICON, "CIconObj", Make<CIconObj>},
};

}  // namespace

// Linear search over the thirteen rows; an unknown type code gives nullptr, never a default shape.
std::unique_ptr<CDrawObj> CreateDrawObj(DWORD type, LONG id)
{
    for (const auto& c : kClasses) {
        if (c.type == type)
            return c.make(id);
    }
    return nullptr;
}

// Exact, case-sensitive comparison with the stored name: "CEllipseObj" builds a CEllipseObj, and
// "cellipseobj" gives nullptr.
std::unique_ptr<CDrawObj> CreateDrawObjByClassName(const std::string& className, LONG id)
{
    for (const auto& c : kClasses) {
        if (className == c.name)
            return c.make(id);
    }
    return nullptr;
}
