/*
 * Implements the video engine's flat interface on top of process-wide state. An Engine singleton
 * counts initialise and uninitialise users, opens the log for the first user and closes it with
 * the last, and keeps the host folder, the test switches and the preview factory.
 * QuvelanVCapCreate makes a CVideoCapEncDS and gives it a copy of the factory; the other capture
 * calls forward to that object or to its capture graph, and each returns 0 for a null handle. A
 * second singleton keeps weak pointers to the property-page sources it hands out, so destroying a
 * capture can detach any page still holding it.
 */
#include "media/video/QuvelanV.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "media/devices/DSCapture.h"
#include "media/video/ICapturePropertySource.h"
#include "media/video/VideoCapEncDS.h"
#include "media/video/VideoLog.h"
#include "platform/DataDir.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace {

// Every field is guarded by lock. users counts initialisations that have not yet been matched by
// an uninitialise.
struct Engine {
    std::mutex lock;
    int users = 0;
    bool folderSet = false;
    std::string folder;
    BOOL showDec = FALSE;
    BOOL showLocal = FALSE;
    CVideoCapEncDS::PreviewFactory previewFactory;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

// The caller holds e.lock. Once a folder has been set it is used whatever its value; until then
// the data directory is used.
std::string FolderLocked(Engine& e)
{
    return e.folderSet ? e.folder : qv::GetDataDir();
}

// A capture's controls lent to a property page. The capture pointer is cleared when the
// capture is destroyed; the pages' lock serialises every use with reset and destroy.
class CCapturePropertySource final : public ICapturePropertySource {
public:
    // The lock is the pages' lock, shared by every source and held by reference; it is what
    // serialises this source with reset and destroy.
    CCapturePropertySource(std::mutex& lock, CDSCapture* capture) : m_lock(lock), m_capture(capture) {}
    std::vector<CaptureControl> GetControls() override
    {
        std::lock_guard guard(m_lock);
        // The capture is read under the lock, so it cannot be detached and deleted while a call
        // runs on it; a detached source answers with an empty list.
        return m_capture ? m_capture->GetControls() : std::vector<CaptureControl>{};
    }
    int SetControl(unsigned id, int value) override
    {
        std::lock_guard guard(m_lock);
        return m_capture ? m_capture->SetControl(id, value) : 0;
    }
    bool IsAttached() override
    {
        std::lock_guard guard(m_lock);
        return m_capture != nullptr;
    }
    CDSCapture* Capture() const { return m_capture; }  // pages' lock held
    void Detach() { m_capture = nullptr; }             // pages' lock held

private:
    std::mutex& m_lock;
    CDSCapture* m_capture;  // m_lock
};

struct PropertyPages {
    std::mutex lock;  // guards the sources' captures and the list; never held while the presenter runs
    std::vector<std::weak_ptr<CCapturePropertySource>> sources;
    std::mutex presenterLock;
    QuvelanVPropertyPagePresenter presenter;  // presenterLock
};

PropertyPages& Pages()
{
    static PropertyPages pages;
    return pages;
}

// Detaches the pages of a capture that goes away (pages' lock held).
void DetachPagesLocked(PropertyPages& pages, CDSCapture* capture)
{
    // In one pass this detaches every source on the capture and drops the entries that are expired
    // or detached. Example: for the list [A on cap1, B released by its page, C on cap2],
    // destroying cap1 detaches A and leaves only C. Called with null, it only prunes the list.
    auto& sources = pages.sources;
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [&](const std::weak_ptr<CCapturePropertySource>& weak) {
                                     auto source = weak.lock();
                                     if (source && source->Capture() == capture)
                                         source->Detach();
                                     return !source || !source->Capture();
                                 }),
                  sources.end());
}

// The handle is the capture-and-encode object the create call made; the device-control
// calls need only the capture graph under it.
CVideoCapEncDS* CapEnc(CDSCapture* handle)
{
    // Gives null for a null handle or for a capture graph that is not a capture-and-encode object;
    // the preview and reset calls then return 0.
    return dynamic_cast<CVideoCapEncDS*>(handle);
}

VideoRect ToVideoRect(const VIDEO_RECT& r)
{
    return VideoRect{static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                     static_cast<int>(r.bottom)};
}

}  // namespace

BOOL QuvelanVInitialize()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Each call counts a user, even when the log is already open, so each call needs its own
    // matching uninitialise.
    ++e.users;
    // The path is built under the engine lock, so a concurrent QuvelanVSetHostFolder cannot leave
    // the log and test.ini in different folders.
    const std::string logFolder = FolderLocked(e) + "log/";
    // Only the first user opens the log: a second media-control object must not empty
    // the file the first one is writing.
    if (!VideoEngineLog().IsFileOpen() && OpenVideoEngineLog(logFolder + "QuvlV.log"))
        WriteVideoLog(TRACE_LEVEL_ERROR, "print use version 2.8.0418.1100\n");
    const std::string ini = logFolder + "test.ini";
    e.showDec = qv::IniFile::GetInt("test", "showdec", 0, ini);
    e.showLocal = qv::IniFile::GetInt("test", "showlocal", 0, ini);
    // The codecs are linked in: nothing to copy out or load.
    return TRUE;
}

BOOL QuvelanVUninitialize()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // An extra uninitialise with no users leaves the count at 0 rather than going negative. Only
    // the call that brings the count to 0 closes the log.
    if (e.users > 0 && --e.users == 0)
        CloseVideoEngineLog();
    return TRUE;
}

int QuvelanVUserCount()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.users;
}

void QuvelanVSetHostFolder(const std::string& folder)
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    e.folderSet = true;
    e.folder = folder;
}

std::string QuvelanVHostFolder()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return FolderLocked(e);
}

BOOL QuvelanVShowDec()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.showDec;
}

BOOL QuvelanVShowLocal()
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    return e.showLocal;
}

void QuvelanVSetPreviewFactory(std::function<std::unique_ptr<IVideoPreview>(IVideoRenderTarget* window)> factory)
{
    Engine& e = TheEngine();
    std::lock_guard guard(e.lock);
    // Only captures created after this call get the new factory, because QuvelanVCapCreate copies
    // the factory once, at creation.
    e.previewFactory = std::move(factory);
}

CDSCapture* QuvelanVCapCreate(const ST_CAPENC_PARAM* param, void* owner, QuvelanVFrameCallback callback)
{
    if (!param)
        return nullptr;
    // The capture is owned by the unique_ptr until it starts, so a failed start deletes it and
    // returns null; the caller owns the object only on success.
    auto capture = std::make_unique<CVideoCapEncDS>(owner, callback);
    // Handed over after the engine's lock is released: a capture's frame thread takes that
    // lock while it holds the preview lock, so the two are never taken the other way round.
    std::function<std::unique_ptr<IVideoPreview>(IVideoRenderTarget*)> factory;
    {
        Engine& e = TheEngine();
        std::lock_guard guard(e.lock);
        factory = e.previewFactory;
    }
    capture->SetPreviewFactory(std::move(factory));
    if (!capture->StartCapture(param)) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "QuvelanVCapCreate: capture of device %d did not start\n", param->nDevice);
        return nullptr;
    }
    return capture.release();
}

int QuvelanVCapDestroy(CDSCapture** handle)
{
    if (!handle || !*handle)
        return 0;
    {
        PropertyPages& pages = Pages();
        std::lock_guard guard(pages.lock);
        // Pages are detached before the capture is stopped and deleted, so a page's next call
        // finds the source detached instead of reaching a deleted capture.
        DetachPagesLocked(pages, *handle);
    }
    (*handle)->StopCapture();
    delete *handle;
    *handle = nullptr;
    return 1;
}

int QuvelanVCapReset(CDSCapture* handle, const ST_CAPENC_PARAM* param)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    if (!capture || !param)
        return 0;
    // A reset may reopen the device under an open property page.
    std::lock_guard guard(Pages().lock);
    // The lock is held across the whole reset, so a page's GetControls or SetControl waits until
    // the device has been reopened.
    return capture->ResetCapture(param);
}

int QuvelanVCapSetActive(CDSCapture* handle, BOOL active)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    if (!capture)
        return 0;
    // Returns 1 for any capture-and-encode handle; the send switch reports no result of its own.
    capture->EnableSend(active);
    return 1;
}

void QuvelanVSetPropertyPagePresenter(QuvelanVPropertyPagePresenter presenter)
{
    PropertyPages& pages = Pages();
    std::lock_guard guard(pages.presenterLock);
    pages.presenter = std::move(presenter);
}

int QuvelanVCapShowPropertyPage(CDSCapture* handle, void* owner)
{
    // The device must accept the page request first. The presenter is then copied under its own
    // lock and called only after every lock is released, so it can call back into the source.
    if (!handle || !handle->ShowPropertyPage(owner))
        return 0;
    PropertyPages& pages = Pages();
    QuvelanVPropertyPagePresenter presenter;
    {
        std::lock_guard guard(pages.presenterLock);
        presenter = pages.presenter;
    }
    if (!presenter) {
        WriteVideoLog(TRACE_LEVEL_ERROR, "QuvelanVCapShowPropertyPage: no page presenter installed\n");
        return 0;
    }
    auto source = std::make_shared<CCapturePropertySource>(pages.lock, handle);
    {
        std::lock_guard guard(pages.lock);
        // Expired and detached entries are pruned before adding, so the list does not grow with
        // every page that is opened and closed.
        DetachPagesLocked(pages, nullptr);
        pages.sources.push_back(source);
    }
    // The presenter gets shared ownership of the source, while the list keeps only a weak pointer,
    // so the source lives exactly as long as the page keeps it.
    return presenter(std::move(source), owner);
}

int QuvelanVCapGetInputCount(CDSCapture* handle)
{
    // These device calls work on any capture graph handle, not only on a capture-and-encode
    // object. They go to the graph without the pages' lock.
    return handle ? handle->GetInputCount() : 0;
}

int QuvelanVCapGetInputName(CDSCapture* handle, unsigned index, char* buffer, int size)
{
    return handle ? handle->GetInputName(index, buffer, size) : 0;
}

int QuvelanVCapSelectInput(CDSCapture* handle, unsigned index)
{
    return handle ? handle->SelectInput(index) : 0;
}

int QuvelanVCapGetSizeCount(CDSCapture* handle)
{
    return handle ? handle->GetSizeCount() : 0;
}

int QuvelanVCapGetSize(CDSCapture* handle, int index, int size[2])
{
    // A null size array gives 0 before the graph is asked anything.
    return handle && size ? handle->GetSize(index, size) : 0;
}

int QuvelanVCapGetVideoColor(CDSCapture* handle, int type, int* value)
{
    return handle ? handle->GetVideoColor(type, value) : 0;
}

int QuvelanVCapSetVideoColor(CDSCapture* handle, int type, int value)
{
    return handle ? handle->SetVideoColor(type, value) : 0;
}

int QuvelanVCapGetTVFormat(CDSCapture* handle, int* family)
{
    return handle ? handle->GetTVFormat(family) : 0;
}

int QuvelanVCapSetTVFormat(CDSCapture* handle, int family)
{
    return handle ? handle->SetTVFormat(family) : 0;
}

int QuvelanVCapAddPreview(CDSCapture* handle, IVideoRenderTarget* window)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    // Preview calls need the capture-and-encode object; any other handle gives 0.
    return capture ? capture->AddPreview(window) : 0;
}

int QuvelanVCapRemovePreview(CDSCapture* handle, int id)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->RemovePreview(id) : 0;
}

int QuvelanVCapEnablePreview(CDSCapture* handle, int id, BOOL enable)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->EnablePreview(id, enable) : 0;
}

int QuvelanVCapSetPreviewRect(CDSCapture* handle, int id, const VIDEO_RECT* rect)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    if (!capture)
        return 0;
    // A null rectangle is passed on as null. Otherwise the VIDEO_RECT fields are converted to int
    // into a local VideoRect that lives only for the duration of the call.
    if (!rect)
        return capture->SetPreviewRect(id, nullptr);
    const VideoRect r = ToVideoRect(*rect);
    return capture->SetPreviewRect(id, &r);
}

int QuvelanVCapSetPreviewText(CDSCapture* handle, int id, const char* text)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->SetPreviewText(id, text) : 0;
}

int QuvelanVCapAddPreviewText(CDSCapture* handle, int id, const char* text, int x, int y)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->AddPreviewText(id, text, x, y) : 0;
}

int QuvelanVCapSetPreviewLogo(CDSCapture* handle, int id, const char* bmpFile, int placement)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->SetPreviewLogo(id, bmpFile, placement) : 0;
}

int QuvelanVCapAddPreviewLogo(CDSCapture* handle, int id, const char* bmpFile, int x, int y)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->AddPreviewLogo(id, bmpFile, x, y) : 0;
}

int QuvelanVCapSnapshotPreview(CDSCapture* handle, int id, const char* fileName)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->SnapshotPreview(id, fileName) : 0;
}

int QuvelanVCapSetPreviewSink(CDSCapture* handle, int id, void* user, IVideoFrameSink* sink)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->SetPreviewSink(id, user, sink) : 0;
}

int QuvelanVCapGetPreviewFormat(CDSCapture* handle, int id, BITMAPINFOHEADER* format)
{
    CVideoCapEncDS* capture = CapEnc(handle);
    return capture ? capture->GetPreviewFormat(id, format) : 0;
}
