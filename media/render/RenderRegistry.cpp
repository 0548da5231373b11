#include "media/render/RenderRegistry.h"

#include <memory>
#include <mutex>
#include <new>

#include "media/imgfx/ImgFx.h"
#include "media/render/VideoRenderDec.h"
#include "media/render/VideoRenderRaw.h"
#include "media/video/QuvelanV.h"

namespace {

constexpr int kBuckets = 11;

struct RenderEntry {
    HRENDER handle = 0;
    BOOL enabled = TRUE;
    RenderEntry* next = nullptr;
    std::unique_ptr<CVideoRenderDec> render;
};

// One per process. Every render call holds the lock for its whole run, so an entry is
// never freed while a call uses it.
struct RenderRegistry {
    qv::CCriticalSection lock;
    HRENDER nextHandle = 1;
    RenderEntry* buckets[kBuckets] = {};
    BOOL postProcDefault = FALSE;
    ST_POSTPROC_PARAM postProcParams{};

    RenderRegistry() { ImgFx_DefaultPostProcessParams(&postProcParams); }
    ~RenderRegistry()
    {
        for (RenderEntry*& head : buckets) {
            while (head) {
                RenderEntry* e = head;
                head = e->next;
                delete e;
            }
        }
    }

    RenderEntry* Find(HRENDER handle)
    {
        for (RenderEntry* e = buckets[handle % kBuckets]; e; e = e->next)
            if (e->handle == handle) return e;
        return nullptr;
    }

    void Append(RenderEntry* entry)
    {
        RenderEntry** at = &buckets[entry->handle % kBuckets];
        while (*at) at = &(*at)->next;
        *at = entry;
    }

    RenderEntry* Unlink(HRENDER handle)
    {
        for (RenderEntry** at = &buckets[handle % kBuckets]; *at; at = &(*at)->next) {
            if ((*at)->handle != handle) continue;
            RenderEntry* e = *at;
            *at = e->next;
            e->next = nullptr;
            return e;
        }
        return nullptr;
    }
};

RenderRegistry& Registry()
{
    static RenderRegistry registry;
    return registry;
}

// Runs the call on the handle's renderer under the registry's lock; 0 for an unknown handle.
template <class F>
int WithRender(HRENDER handle, F&& f)
{
    RenderRegistry& r = Registry();
    std::lock_guard lock(r.lock);
    RenderEntry* e = r.Find(handle);
    return e ? f(*e) : 0;
}

// Built when the library loads, like the registry itself.
[[maybe_unused]] const bool kPreviewsInstalled = (VIDEORenderInstallPreviews(), true);

}  // namespace

HRENDER VIDEORenderCreate(void* hWnd)
{
    RenderRegistry& r = Registry();
    auto entry = std::unique_ptr<RenderEntry>(new (std::nothrow) RenderEntry);
    if (!entry) return 0;
    try {
        entry->render = std::make_unique<CVideoRenderDec>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::lock_guard lock(r.lock);
    entry->handle = r.nextHandle++;
    entry->enabled = TRUE;
    entry->render->StartRender(hWnd);
    entry->render->EnablePostProc(r.postProcDefault);
    entry->render->SetPostProcParams(r.postProcParams);
    const HRENDER handle = entry->handle;
    r.Append(entry.release());
    return handle;
}

int VIDEORenderDestroy(HRENDER hRender)
{
    RenderRegistry& r = Registry();
    std::lock_guard lock(r.lock);
    std::unique_ptr<RenderEntry> entry(r.Unlink(hRender));
    if (entry) entry->render->StopRender();
    return 1;
}

int VIDEORenderWrite(HRENDER hRender, const BYTE* frame, int length)
{
    return WithRender(hRender, [&](RenderEntry& e) { return e.render->Write(frame, length) ? 1 : 0; });
}

int VIDEORenderSetPos(HRENDER hRender, const VIDEO_RECT* rect)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        if (rect) e.render->SetDestRect(*rect);
        return 1;
    });
}

int VIDEORenderEnable(HRENDER hRender, BOOL bEnable)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        const BOOL value = bEnable ? TRUE : FALSE;
        if (value != e.enabled) {
            e.enabled = value;
            e.render->EnableDraw(value);
        }
        return 1;
    });
}

int VIDEORenderRedraw(HRENDER hRender)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->Redraw();
        return 1;
    });
}

int VIDEORenderSetNotify(HRENDER hRender, void* hWnd, UINT uMsg, std::uintptr_t wParam)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->SetNotify(hWnd, uMsg, wParam);
        return 1;
    });
}

int VIDEORenderSetText(HRENDER hRender, const char* text)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->SetText(text);
        return 1;
    });
}

int VIDEORenderAddLogo(HRENDER hRender, const char* bmpFile, int x, int y)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->AddLogo(bmpFile, x, y);
        return 1;
    });
}

int VIDEORenderSetLogo(HRENDER hRender, const char* bmpFile, int placement)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->SetLogo(bmpFile, placement);
        return 1;
    });
}

int VIDEORenderSnapshot(HRENDER hRender, const char* fileName)
{
    return WithRender(hRender, [&](RenderEntry& e) { return e.render->Snapshot(fileName) ? 1 : 0; });
}

int VIDEORenderSetFrameSink(HRENDER hRender, void* user, IVideoFrameSink* sink)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->SetFrameSink(user, sink);
        return 1;
    });
}

int VIDEORenderGetFrameFormat(HRENDER hRender, BITMAPINFOHEADER* format)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        if (!format) return 0;
        e.render->GetFrameFormat(format);
        return 1;
    });
}

int VIDEORenderSetPostProc(HRENDER hRender, BOOL bEnable)
{
    return WithRender(hRender, [&](RenderEntry& e) {
        e.render->EnablePostProc(bEnable);
        return 1;
    });
}

void VIDEORenderInstallPreviews()
{
    QuvelanVSetPreviewFactory([](void* window) -> std::unique_ptr<IVideoPreview> {
        return std::make_unique<CVideoRenderRaw>(window);
    });
}
