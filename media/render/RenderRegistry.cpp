/*
 * Maps HRENDER handles to decoding renderers for the C-style render calls. Create builds and
 * starts a renderer outside the lock, then appends its entry to a fixed chained hash table. Every
 * other per-handle call goes through WithRender, which finds and pins the entry under the lock and
 * then runs the renderer call without it. Destroy unlinks the entry so no new call can find it,
 * waits for the pins to drain, and then stops the renderer outside the lock. Registry-wide
 * post-processing defaults are copied into each renderer when it is created.
 */
#include "media/render/RenderRegistry.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "media/imgfx/ImgFx.h"
#include "media/render/VideoRenderDec.h"
#include "media/render/VideoRenderRaw.h"
#include "media/video/QuvelanV.h"

namespace {

// Handles come out consecutively from 1 and are hashed by handle % kBuckets, so they spread
// round-robin over the buckets. For example, handles 1 and 12 both land in bucket 1.
constexpr int kBuckets = 11;

struct RenderEntry {
    // 0 is never handed out because nextHandle starts at 1, which is why 0 can serve as
    // VIDEORenderCreate's failure value.
    HRENDER handle = 0;
    // Holds the last value given to VIDEORenderEnable, so that call forwards only real changes to
    // the renderer.
    BOOL enabled = TRUE;
    RenderEntry* next = nullptr;
    std::unique_ptr<CVideoRenderDec> render;
    int pins = 0;  // calls running on the renderer outside the registry's lock
};

// One per process. The lock guards the buckets, the handle counter, the defaults and every
// entry's enabled flag and pins; it is never held while a renderer runs a call (a Write
// would wait behind another stream's set-up). A call pins the entry under the lock and
// runs unlocked; destroying waits until the entry's last pin is gone, so a renderer is
// never freed, nor its window told anything, after VIDEORenderDestroy has returned.
struct RenderRegistry {
    std::mutex lock;
    std::condition_variable unpinned;
    HRENDER nextHandle = 1;
    RenderEntry* buckets[kBuckets] = {};
    BOOL postProcDefault = FALSE;
    ST_POSTPROC_PARAM postProcParams{};

    RenderRegistry() { ImgFx_DefaultPostProcessParams(&postProcParams); }
    // Frees whatever entries are still linked when the process ends; each entry's unique_ptr
    // destroys its renderer.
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
        // Walks a single bucket's chain. The caller must hold lock.
        for (RenderEntry* e = buckets[handle % kBuckets]; e; e = e->next)
            if (e->handle == handle)
                return e;
        return nullptr;
    }

    void Append(RenderEntry* entry)
    {
        // Walks a pointer-to-link to the chain's tail, so an empty bucket and a non-empty one take
        // the same path.
        RenderEntry** at = &buckets[entry->handle % kBuckets];
        while (*at)
            at = &(*at)->next;
        *at = entry;
    }

    RenderEntry* Unlink(HRENDER handle)
    {
        // at always points at the link that refers to the current entry, so unlinking only
        // rewrites that link, whether it is the bucket head or a next field.
        for (RenderEntry** at = &buckets[handle % kBuckets]; *at; at = &(*at)->next) {
            if ((*at)->handle != handle)
                continue;
            RenderEntry* e = *at;
            *at = e->next;
            e->next = nullptr;
            return e;
        }
        return nullptr;
    }

    void Unpin(RenderEntry* entry)
    {
        {
            std::lock_guard guard(lock);
            // Only the drop to zero wakes waiters. The notify comes after the lock is released, so
            // the woken destroyer does not block on it at once.
            if (--entry->pins != 0)
                return;
        }
        unpinned.notify_all();
    }
};

RenderRegistry& Registry()
{
    static RenderRegistry registry;
    return registry;
}

// Runs the call on the handle's renderer, pinned but without the registry's lock; 0 for
// an unknown handle. under (optional) runs first, under the lock, on the entry.
template <class F, class U>
int WithRender(HRENDER handle, U&& under, F&& f)
{
    RenderRegistry& r = Registry();
    RenderEntry* e;
    {
        std::lock_guard guard(r.lock);
        e = r.Find(handle);
        if (!e)
            return 0;
        ++e->pins;
        // under runs in the same locked section as the pin, so any state it changes, such as the
        // enabled flag, is ordered against other calls' under steps.
        under(*e);
    }
    // The guard's destructor unpins even if f throws, so a destroyer waiting for the pins is not
    // stuck behind an exception.
    struct Unpin {
        RenderRegistry& r;
        RenderEntry* e;
        ~Unpin() { r.Unpin(e); }
    } unpin{r, e};
    return f(*e->render);
}

template <class F>
int WithRender(HRENDER handle, F&& f)
{
    return WithRender(
        handle, [](RenderEntry&) {}, std::forward<F>(f));
}

// Built when the library loads, like the registry itself.
[[maybe_unused]] const bool kPreviewsInstalled = (VIDEORenderInstallPreviews(), true);

}  // namespace

HRENDER VIDEORenderCreate(IVideoRenderTarget* window)
{
    RenderRegistry& r = Registry();
    // nothrow new and the caught bad_alloc keep allocation failures inside this C-style call; both
    // cases return 0.
    auto entry = std::unique_ptr<RenderEntry>(new (std::nothrow) RenderEntry);
    if (!entry)
        return 0;
    try {
        entry->render = std::make_unique<CVideoRenderDec>();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    BOOL postProc;
    ST_POSTPROC_PARAM postProcParams;
    {
        std::lock_guard guard(r.lock);
        // The handle and both defaults are taken in one locked step, so the renderer gets a
        // consistent pair of defaults.
        entry->handle = r.nextHandle++;
        postProc = r.postProcDefault;
        postProcParams = r.postProcParams;
    }
    // Nobody else knows the renderer until it is appended.
    entry->enabled = TRUE;
    // Starting and configuring run unlocked because no other thread can reach this entry yet.
    entry->render->StartRender(window);
    entry->render->EnablePostProc(postProc);
    entry->render->SetPostProcParams(postProcParams);
    const HRENDER handle = entry->handle;
    std::lock_guard guard(r.lock);
    // release hands ownership to the bucket chain. From here the entry is freed only by
    // VIDEORenderDestroy or the registry's destructor.
    r.Append(entry.release());
    return handle;
}

int VIDEORenderDestroy(HRENDER hRender)
{
    RenderRegistry& r = Registry();
    std::unique_ptr<RenderEntry> entry;
    {
        std::unique_lock guard(r.lock);
        // Once unlinked, no new WithRender can find the entry, so its pin count can only fall
        // while this waits. An unknown handle still returns 1.
        entry.reset(r.Unlink(hRender));
        if (!entry)
            return 1;
        // wait releases the lock while sleeping, which lets pinned calls take it in Unpin to drop
        // their pins.
        r.unpinned.wait(guard, [&] { return entry->pins == 0; });
    }
    // StopRender runs after the lock is released, and the entry with its renderer is freed when
    // entry leaves scope on return.
    entry->render->StopRender();
    return 1;
}

int VIDEORenderWrite(HRENDER hRender, const BYTE* frame, int length)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) { return render.Write(frame, length) ? 1 : 0; });
}

int VIDEORenderSetPos(HRENDER hRender, const VIDEO_RECT* rect)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        if (rect)
            render.SetDestRect(*rect);
        return 1;
    });
}

int VIDEORenderEnable(HRENDER hRender, BOOL bEnable)
{
    // Any non-zero value becomes TRUE, so for example 5 compares equal to a stored TRUE.
    const BOOL value = bEnable ? TRUE : FALSE;
    bool changed = false;
    return WithRender(
        hRender,
        [&](RenderEntry& e) {
            // changed is decided under the lock and read later, unlocked, by the same call, so
            // each of two concurrent calls forwards only its own change.
            changed = value != e.enabled;
            e.enabled = value;
        },
        [&](CVideoRenderDec& render) {
            if (changed)
                render.EnableDraw(value);
            return 1;
        });
}

int VIDEORenderRedraw(HRENDER hRender)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.Redraw();
        return 1;
    });
}

int VIDEORenderSetNotify(HRENDER hRender, IVideoRenderTarget* window)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.SetNotify(window);
        return 1;
    });
}

int VIDEORenderSetText(HRENDER hRender, const char* text)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.SetText(text);
        return 1;
    });
}

int VIDEORenderAddLogo(HRENDER hRender, const char* bmpFile, int x, int y)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.AddLogo(bmpFile, x, y);
        return 1;
    });
}

int VIDEORenderSetLogo(HRENDER hRender, const char* bmpFile, int placement)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.SetLogo(bmpFile, placement);
        return 1;
    });
}

int VIDEORenderSnapshot(HRENDER hRender, const char* fileName)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) { return render.Snapshot(fileName) ? 1 : 0; });
}

int VIDEORenderSetFrameSink(HRENDER hRender, void* user, IVideoFrameSink* sink)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.SetFrameSink(user, sink);
        return 1;
    });
}

int VIDEORenderGetFrameFormat(HRENDER hRender, BITMAPINFOHEADER* format)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        // A null format returns 0 even for a known handle.
        if (!format)
            return 0;
        render.GetFrameFormat(format);
        return 1;
    });
}

int VIDEORenderSetPostProc(HRENDER hRender, BOOL bEnable)
{
    return WithRender(hRender, [&](CVideoRenderDec& render) {
        render.EnablePostProc(bEnable);
        return 1;
    });
}

void VIDEORenderInstallPreviews()
{
    // Each call of the installed factory builds a new raw-frame renderer for the window it is
    // given.
    QuvelanVSetPreviewFactory([](IVideoRenderTarget* window) -> std::unique_ptr<IVideoPreview> {
        return std::make_unique<CVideoRenderRaw>(window);
    });
}
