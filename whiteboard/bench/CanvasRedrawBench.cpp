// Redrawing a canvas page that holds 1,000 objects (boxes, filled and hatched shapes,
// lines, free-hand strokes and Chinese text) at 100 %, as a repaint of the whole window
// does it; and pages of text boxes with one text for all or a different text in each,
// fitting their boxes or too long for them, at 100 % and zoomed; and such pages while a
// member draws on them. Target under 16 ms, one display frame.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <string>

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

// A text box with text number `text` (all as long): fitting its box at the font's height,
// or too wide for it, so it is drawn smaller.
std::unique_ptr<CDrawObj> MakeTextBox(int i, int text, bool tooLong)
{
    auto obj = CreateDrawObj(WB_OBJ_TEXT, i + 1);
    const COLORREF color = static_cast<COLORREF>(0x102030 * (i % 7 + 1)) & 0xFFFFFF;
    obj->SetColor(&color);
    // Five letters or digits: 36^5 texts before one comes again.
    std::string code(5, '0');
    for (int k = 4, n = text; k >= 0; --k, n /= 36)
        code[k] = "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    obj->SetText("白板 " + code);
    LOGFONTA font{};
    font.lfHeight = -15;
    font.lfWeight = 400;
    obj->SetFont(&font);
    const LONG x = 10 + (i * 37) % 700;
    const LONG y = 10 + (i * 53) % 520;
    obj->SetBox({x, y, x + (tooLong ? 48 : 110), y + 22});
    return obj;
}

// A canvas at zoom percent with a page; the view draws into an 800 x 600 image.
struct BenchCanvas {
    explicit BenchCanvas(int zoom)
    {
        settings.zoomNumerator = zoom;
        host.resize(800, 600);
        manager = new CWBViewManView(&host);
        manager->setGeometry(0, 0, 800, 600);
        host.show();
        const char* blank[] = {nullptr};
        view = manager->CreateLocalView(&settings, 1, "Bench", blank);
        manager->SelectView(view->GetViewId());
        QApplication::processEvents();
        target = QImage(view->viewport()->size(), QImage::Format_RGB32);
    }
    QApplication& app = App();  // before the first widget
    ST_WB_DRAW_SETTINGS settings;
    QWidget host;
    CWBViewManView* manager = nullptr;
    CWBView* view = nullptr;
    QImage target;
};

// Args: text boxes on the page, different texts among them, whether they are too long for
// their boxes, zoom percent.
void BM_RedrawTextPage(benchmark::State& state)
{
    const int boxes = static_cast<int>(state.range(0));
    const int texts = static_cast<int>(state.range(1));
    BenchCanvas canvas(static_cast<int>(state.range(3)));
    for (int i = 0; i < boxes; ++i)
        canvas.view->Document().AddObject(0, MakeTextBox(i, i % texts, state.range(2) != 0));
    canvas.view->RenderInto(canvas.target);  // the first paint lays every text out
    for (auto _ : state) {
        canvas.view->RenderInto(canvas.target);
        benchmark::DoNotOptimize(canvas.target.constBits());
    }
}
BENCHMARK(BM_RedrawTextPage)
    ->ArgNames({"boxes", "texts", "long", "zoom"})
    ->Args({1000, 1, 0, 100})
    ->Args({1000, 1000, 0, 100})
    ->Args({1000, 1000, 0, 150})
    ->Args({1000, 1, 1, 100})
    ->Args({1000, 130, 1, 100})
    ->Args({1000, 1000, 1, 100})
    ->Args({1000, 1000, 1, 150})
    ->Args({5000, 5000, 0, 100})
    ->Unit(benchmark::kMillisecond);

constexpr int kFirstNewText = 1 << 20;  // above the texts of the other cases

// The first paint of a page of text boxes whose texts no page has drawn before (a board
// opened, a page turned to): every text is fitted to its box, at the zoom too, laid out
// and drawn. Args: text boxes, whether they are too long for their boxes, zoom percent.
void BM_FirstPaintTextPage(benchmark::State& state)
{
    const int boxes = static_cast<int>(state.range(0));
    const bool tooLong = state.range(1) != 0;
    BenchCanvas canvas(static_cast<int>(state.range(2)));
    for (int i = 0; i < boxes; ++i)
        canvas.view->Document().AddObject(0, MakeTextBox(i, i, tooLong));
    canvas.view->RenderInto(canvas.target);
    // Never the same text twice in the process, so no layout is kept from before.
    static int texts = kFirstNewText;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < boxes; ++i) {
            canvas.view->Document().RemoveObject(0, i + 1);
            canvas.view->Document().AddObject(0, MakeTextBox(i, texts++, tooLong));
        }
        state.ResumeTiming();
        canvas.view->RenderInto(canvas.target);
        benchmark::DoNotOptimize(canvas.target.constBits());
    }
}
BENCHMARK(BM_FirstPaintTextPage)
    ->ArgNames({"boxes", "long", "zoom"})
    ->Args({1000, 0, 100})
    ->Args({1000, 1, 100})
    ->Args({1000, 0, 150})
    ->Args({1000, 1, 150})
    ->Unit(benchmark::kMillisecond);

// A page of text boxes, all with different texts, repainted after each step of a member's
// drawing on it: this member's stroke following the mouse (a stroke ends and the next
// starts every 40 steps), or another member's strokes arriving whole, one a step.
// Args: text boxes, zoom percent, whose drawing (0 this member's, 1 another's).
void BM_RepaintWhileDrawing(benchmark::State& state)
{
    const int boxes = static_cast<int>(state.range(0));
    BenchCanvas canvas(static_cast<int>(state.range(1)));
    const bool remote = state.range(2) != 0;
    for (int i = 0; i < boxes; ++i)
        canvas.view->Document().AddObject(0, MakeTextBox(i, i, false));
    canvas.view->SetDrawEnabled(true);
    canvas.view->RenderInto(canvas.target);
    CWBCanvasModel& model = canvas.view->Model();
    int step = 0;
    for (auto _ : state) {
        const int k = step % 40;
        const WBPoint at{120 + k * 9, 150 + (step / 40 % 20) * 17 + (k % 4) * 5};
        if (remote) {
            auto stroke = CreateDrawObj(WB_OBJ_PENCIL, 1000000 + step);
            stroke->CreateLButtonDown(at);
            for (int j = 1; j <= 8; ++j)
                stroke->CreateMouseMove({at.x + j * 4, at.y + (j % 3) * 3});
            stroke->CreateLButtonUp({at.x + 36, at.y + 6});
            const auto op = CWBCanvasOps::BuildAddObject(0, *stroke);
            canvas.view->ProcessMovePage(op.data(), static_cast<int>(op.size()));
        } else if (k == 0) {
            model.LButtonDown(at, false);
        } else if (k == 39) {
            model.LButtonUp(at, false);
        } else {
            model.MouseMove(at, false);
        }
        ++step;
        canvas.view->RenderInto(canvas.target);
        benchmark::DoNotOptimize(canvas.target.constBits());
    }
}
BENCHMARK(BM_RepaintWhileDrawing)
    ->ArgNames({"boxes", "zoom", "remote"})
    ->Args({1000, 100, 0})
    ->Args({1000, 150, 0})
    ->Args({1000, 100, 1})
    ->Args({5000, 100, 0})
    ->Args({5000, 100, 1})
    ->Unit(benchmark::kMillisecond);

// The most text boxes a room holds: the whiteboard server keeps 16 MiB of a meeting's records,
// and one of these boxes takes at least 181 bytes of it (64 of upkeep, the block's 2-byte
// length, the view record's 7 bytes of head, the add's 16 and the 92-byte body): 92,691.
// Run only when QV_BENCH_ROOM_LIMIT is set.
constexpr int kRoomTextBoxes = (16 << 20) / 181;
const bool g_roomLimit = std::getenv("QV_BENCH_ROOM_LIMIT") != nullptr &&
                         benchmark::RegisterBenchmark("BM_RedrawTextPage", BM_RedrawTextPage)
                                 ->ArgNames({"boxes", "texts", "long", "zoom"})
                                 ->Args({kRoomTextBoxes, kRoomTextBoxes, 0, 100})
                                 ->Iterations(3)
                                 ->Unit(benchmark::kMillisecond) != nullptr &&
                         benchmark::RegisterBenchmark("BM_RepaintWhileDrawing", BM_RepaintWhileDrawing)
                                 ->ArgNames({"boxes", "zoom", "remote"})
                                 ->Args({kRoomTextBoxes, 100, 0})
                                 ->Args({kRoomTextBoxes, 100, 1})
                                 ->Iterations(40)
                                 ->Unit(benchmark::kMillisecond) != nullptr;

void BM_RedrawPage1000Objects(benchmark::State& state)
{
    BenchCanvas canvas(100);
    for (int i = 0; i < 1000; ++i)
        canvas.view->Document().AddObject(0, MakeObject(i));
    for (auto _ : state) {
        canvas.view->RenderInto(canvas.target);
        benchmark::DoNotOptimize(canvas.target.constBits());
    }
    state.counters["objects"] = 1000;
    state.counters["width"] = canvas.target.width();
    state.counters["height"] = canvas.target.height();
}
BENCHMARK(BM_RedrawPage1000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
