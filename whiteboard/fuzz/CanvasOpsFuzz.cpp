// A received canvas operation applied to a canvas that holds objects on both pages, a
// selection and a pointer icon, then read as a pointer operation: adds, deletes, moves,
// resizes and scrolls reach the canvas rules as a peer sends them.

#include <cstdint>

#include "whiteboard/IconObj.h"
#include "whiteboard/RectObj.h"
#include "whiteboard/WBCanvasModel.h"
#include "whiteboard/WBCanvasOps.h"

namespace {

class QuietWindow : public IWBCanvasWindow {
public:
    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    void InvalidateWindow(const WBRect&, bool) override {}
    void InvalidateAll() override {}
    void OpenTextEditor(WBPoint, const LOGFONTA&, COLORREF) override {}
    bool TakeTextEditor(std::string*, WBRect*, WBSize*) override { return false; }
    void DestroyTextEditor() override {}
    bool HasTextEditor() const override { return false; }
    WBPoint CursorPos() const override { return {10, 10}; }
    void DrawRubberBand(WBPoint, WBPoint) override {}
    void ScrollTo(int, int) override {}
    void GetScrollInfo(int* hp, int* hr, int* vp, int* vr) const override
    {
        *hp = 3;
        *hr = 1049;
        *vp = 5;
        *vr = 1279;
    }
    WBSize ClientSize() const override { return {640, 480}; }
    void PageChanged() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ST_WB_DRAW_SETTINGS settings;
    settings.tool = WB_TOOL_SELECT;
    settings.zoomNumerator = 75;
    QuietWindow window;
    CWBCanvasModel model;
    model.Attach(&settings, &window);
    model.OpenRemote(1, 1050, 1280, 2, 0);
    for (WORD page = 0; page < 2; ++page) {
        CRectObj rect(1 + page);
        rect.SetBox({10, 10, 200, 200});
        const auto add = CWBCanvasOps::BuildAddObject(page, rect);
        model.ProcessMovePage(add.data(), add.size());
    }
    CIconObj icon(7);
    icon.Place(CIconObj::kPointerIconId, {300, 300});
    const auto addIcon = CWBCanvasOps::BuildAddObject(0, icon);
    model.ProcessMovePage(addIcon.data(), addIcon.size());
    model.LButtonDown({50, 10}, false);
    model.LButtonUp({50, 10}, false);

    model.ProcessMovePage(data, size);
    (void)model.RemotePointer(data, size);
    // What is left must still be usable: select everything, move it, delete it.
    model.LButtonDown({0, 0}, false);
    model.MouseMove({700, 700}, false);
    model.LButtonUp({700, 700}, false);
    model.KeyDown(0x2E);
    return 0;
}
