// Redrawing a canvas page that holds 1,000 objects (boxes, filled and hatched shapes,
// lines, free-hand strokes and Chinese text) at 100 %, as a repaint of the whole window
// does it; target under 16 ms, one display frame.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "whiteboard/WBCanvasOps.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/WBViewManView.h"

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "whiteboard_canvas_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One object of a mix that cycles through the drawing classes, made with its mouse steps.
std::unique_ptr<CDrawObj> MakeObject(int i)
{
    static const DWORD kTypes[] = {WB_OBJ_RECT,  WB_OBJ_RECTFILL, WB_OBJ_ELLIPSE,   WB_OBJ_ELLIPSEFILL, WB_OBJ_LINE,
                                   WB_OBJ_ARROW, WB_OBJ_PENCIL,   WB_OBJ_ROUNDRECT, WB_OBJ_TEXT,        WB_OBJ_PENCIL};
    const DWORD type = kTypes[i % 10];
    auto obj = CreateDrawObj(type, i + 1);
    const COLORREF color = static_cast<COLORREF>(0x102030 * (i % 7 + 1)) & 0xFFFFFF;
    obj->SetColor(&color);
    obj->SetPenWidth(static_cast<BYTE>(1 + i % 4));
    obj->SetFillStyle(static_cast<BYTE>(i % 7));
    const LONG x = 10 + (i * 37) % 700;
    const LONG y = 10 + (i * 53) % 520;
    if (type == WB_OBJ_TEXT) {
        obj->SetText("白板 text");
        LOGFONTA font{};
        font.lfHeight = -15;
        font.lfWeight = 400;
        obj->SetFont(&font);
        obj->SetBox({x, y, x + 90, y + 20});
        return obj;
    }
    obj->CreateLButtonDown({x, y});
    for (int k = 1; k <= 12; ++k)
        obj->CreateMouseMove({x + k * 6, y + (k % 3) * 7});
    obj->CreateLButtonUp({x + 72, y + 40});
    return obj;
}

void BM_RedrawPage1000Objects(benchmark::State& state)
{
    App();
    ST_WB_DRAW_SETTINGS settings;
    settings.zoomNumerator = 100;
    QWidget host;
    host.resize(800, 600);
    auto* manager = new CWBViewManView(&host);
    manager->setGeometry(0, 0, 800, 600);
    host.show();
    const char* blank[] = {nullptr};
    CWBView* view = manager->CreateLocalView(&settings, 1, "Bench", blank);
    manager->SelectView(view->GetViewId());
    QApplication::processEvents();
    for (int i = 0; i < 1000; ++i)
        view->Document().AddObject(0, MakeObject(i));
    QImage target(view->viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view->RenderInto(target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["objects"] = 1000;
    state.counters["width"] = target.width();
    state.counters["height"] = target.height();
}
BENCHMARK(BM_RedrawPage1000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
