#pragma once
// The video engine's flat interface, used by the local and remote video streams, the
// play control and the library's exports.
//
// Engine: each user (a local video stream, a play control) initialises once and
// uninitialises once; the video-engine log "log/QuvlV.log" under the host program's
// folder is opened by the first user and closed with the last, so a later user neither
// truncates nor rotates it. The test switches of "log/test.ini" are read on every
// initialisation. Safe to call from several threads.
//
// Capture handles are capture-and-encode objects, which are capture graphs
// (CDSCapture); every capture call returns 0 for a null handle. Callers serialise the
// calls on one handle (the local video stream's lock).

#include <functional>
#include <memory>
#include <string>

#include "media/imgfx/BitmapInfo.h"
#include "media/video/VideoRender.h"
#include "platform/WinTypes.h"

class CDSCapture;
class ICapturePropertySource;
class IVideoFrameSink;
class IVideoPreview;
class IVideoRenderTarget;
struct ST_CAPENC_PARAM;

BOOL QuvelanVInitialize();
// Always 1; the last user closes the log.
BOOL QuvelanVUninitialize();
int QuvelanVUserCount();

// The host program's folder ('/' at the end); the program's own folder unless set.
// Tests point it at a folder of their own.
void QuvelanVSetHostFolder(const std::string& folder);
std::string QuvelanVHostFolder();

// The test switches as last read ("showdec", "showlocal" of section "test").
BOOL QuvelanVShowDec();
BOOL QuvelanVShowLocal();

// The encoded frames of a capture: frame with its header, length, key-frame flag.
using QuvelanVFrameCallback = void (*)(void* user, const char* frame, int length, int keyFrame);

// A started capture-and-encode object, or null when it cannot be made or started.
CDSCapture* QuvelanVCapCreate(const ST_CAPENC_PARAM* param, void* owner, QuvelanVFrameCallback callback);
// Stops the capture, deletes it and clears the handle.
int QuvelanVCapDestroy(CDSCapture** handle);
int QuvelanVCapReset(CDSCapture* handle, const ST_CAPENC_PARAM* param);
int QuvelanVCapSetActive(CDSCapture* handle, BOOL active);
// Hands the capture's controls to the installed page presenter, with the owner window;
// returns what the presenter returns, 0 without a presenter.
int QuvelanVCapShowPropertyPage(CDSCapture* handle, void* owner);
int QuvelanVCapGetInputCount(CDSCapture* handle);
int QuvelanVCapGetInputName(CDSCapture* handle, unsigned index, char* buffer, int size);
int QuvelanVCapSelectInput(CDSCapture* handle, unsigned index);
int QuvelanVCapGetSizeCount(CDSCapture* handle);
int QuvelanVCapGetSize(CDSCapture* handle, int index, int size[2]);
int QuvelanVCapGetVideoColor(CDSCapture* handle, int type, int* value);
int QuvelanVCapSetVideoColor(CDSCapture* handle, int type, int value);
int QuvelanVCapGetTVFormat(CDSCapture* handle, int* family);
int QuvelanVCapSetTVFormat(CDSCapture* handle, int family);

// What makes the preview of a window for every capture QuvelanVCapCreate makes; the
// renderer library installs it when it loads. Without one no preview can be added.
void QuvelanVSetPreviewFactory(std::function<std::unique_ptr<IVideoPreview>(IVideoRenderTarget* window)> factory);

// What shows a capture's property page. The program with a user interface installs it at
// start-up through the library's export (the engine never draws a dialog itself); it runs
// on the caller's thread, must return without waiting for the user, and keeps the source as
// long as its page is open. An empty function removes it.
using QuvelanVPropertyPagePresenter = std::function<int(std::shared_ptr<ICapturePropertySource> source, void* owner)>;
QV_EXPORT void QuvelanVSetPropertyPagePresenter(QuvelanVPropertyPagePresenter presenter);

// Previews of a capture in windows; ids from QuvelanVCapAddPreview (0: none made).
int QuvelanVCapAddPreview(CDSCapture* handle, IVideoRenderTarget* window);
int QuvelanVCapRemovePreview(CDSCapture* handle, int id);
int QuvelanVCapEnablePreview(CDSCapture* handle, int id, BOOL enable);
int QuvelanVCapSetPreviewRect(CDSCapture* handle, int id, const VIDEO_RECT* rect);
int QuvelanVCapSetPreviewText(CDSCapture* handle, int id, const char* text);
int QuvelanVCapAddPreviewText(CDSCapture* handle, int id, const char* text, int x, int y);
int QuvelanVCapSetPreviewLogo(CDSCapture* handle, int id, const char* bmpFile, int placement);
int QuvelanVCapAddPreviewLogo(CDSCapture* handle, int id, const char* bmpFile, int x, int y);
int QuvelanVCapSnapshotPreview(CDSCapture* handle, int id, const char* fileName);
int QuvelanVCapSetPreviewSink(CDSCapture* handle, int id, void* user, IVideoFrameSink* sink);
int QuvelanVCapGetPreviewFormat(CDSCapture* handle, int id, BITMAPINFOHEADER* format);
