#pragma once
// The video capture graph: opens a video input device (a V4L2 camera through libv4l2, or
// the built-in test-pattern camera, always listed last), negotiates size, rate and
// pixel format, routes the analog input, streams frames on its own thread and hands each
// one, uncompressed, to OnCaptureData. Also the device controls: device list, inputs,
// standard sizes, picture controls on a 0..50 scale, TV standard, and the control list a
// property page shows.
//
// Threads: start, stop, set-up and controls are called on the owner's thread, which
// serialises them (the object has no lock of its own for them). OnCaptureData and
// OnCaptureEnd run on the streaming thread; neither may call StartCapture, SetFormat or
// StopCapture. A subclass that overrides them calls StopCapture in its own destructor, so
// the streaming thread has ended before the subclass is gone.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/devices/CaptureFormat.h"
#include "media/devices/CaptureSizeTable.h"
#include "media/devices/FormatNegotiation.h"
#include "media/devices/IV4l2Io.h"
#include "media/devices/MjpegDecoder.h"

class CCrossbarRouter;

// The capture request.
struct ST_CAPTURE_PARAM {
    int device;
    int width;
    int height;
    int frameRate;  // below 1 -> 15
    int input;      // not below the input count -> the default input
};

// How streaming ended by itself.
enum CaptureEnd {
    kCaptureRunning = 0,
    kCaptureDeviceLost = -1,  // the device went away or stopped answering
};

// One control of the device, for a property page.
struct CaptureControl {
    unsigned id;
    std::string name;
    unsigned type;  // V4L2 control type
    int minimum, maximum, step, defaultValue, value;
};

class CDSCapture {
public:
    // TV-standard families.
    enum { kTvPal = 1, kTvNtsc = 2, kTvSecam = 3 };
    // Picture control types.
    enum { kColorRestore = 0, kBrightness = 1, kHue = 2, kContrast = 3, kSaturation = 4, kGamma = 5 };

    // io: the device layer for cameras (nullptr: the process default).
    explicit CDSCapture(IV4l2Io* io = nullptr);
    virtual ~CDSCapture();
    CDSCapture(const CDSCapture&) = delete;
    CDSCapture& operator=(const CDSCapture&) = delete;

    virtual int SetFormat(const ST_CAPTURE_PARAM* param);
    virtual int StartCapture(const ST_CAPTURE_PARAM* param);
    virtual void StopCapture();
    // One frame of the connected format (streaming thread).
    virtual void OnCaptureData(double sampleTime, BYTE* buffer, long length);
    // Streaming ended without StopCapture (streaming thread); `end` says why.
    virtual void OnCaptureEnd(int end);

    // The device list: cameras in device order, then the test-pattern camera. The static
    // forms use the process's device layer, the others this object's.
    static int GetDevicesCount();
    static int GetDevicesName(int index, char* buffer, unsigned size);
    int DevicesCount();
    int DevicesName(int index, char* buffer, unsigned size);

    int GetInputCount();
    int GetInputName(unsigned index, char* buffer, int size);
    int SelectInput(unsigned index);
    int GetSizeCount();
    int GetSize(int index, int out[2]);
    int SetVideoColor(int type, int value);
    int GetVideoColor(int type, int* value);
    int SetTVFormat(int family);
    int GetTVFormat(int* family);
    int ShowPropertyPage(void* owner);
    std::vector<CaptureControl> GetControls();
    int SetControl(unsigned id, int value);

    // The connected frame format.
    const BITMAPINFOHEADER& CaptureFormat() const { return m_captureFormat; }
    const ST_CAPTURE_PARAM& CaptureParam() const { return m_param; }
    // kCaptureRunning, or why streaming ended by itself.
    int CaptureResult() const { return m_captureResult.load(); }
    bool IsCapturing() const { return m_fd >= 0; }
    // The last negotiation, for diagnostics and tests.
    const NegotiationResult& Negotiation() const { return m_negotiation; }

protected:
    int EnumVideoPreviewSize();
    void ResetProperty();

private:
    struct Device {
        IV4l2Io* io;
        std::string node;
        std::string name;
    };
    struct Mapping {
        void* address = nullptr;
        std::size_t length = 0;
    };

    static std::vector<Device> ListDevices(IV4l2Io& io);
    static int NameOf(IV4l2Io& io, int index, char* buffer, unsigned size);
    int Init(int device);
    int BuildPreviewGraph();
    int StartView();
    void StopView();
    void TearDownGraph();
    void GetVideoInput();
    bool AllocateBuffers();
    void FreeBuffers();
    void ProbeSizes();
    bool TryDeviceFormat(const VideoFormat& format);
    bool QueryControl(unsigned id, int* minimum, int* maximum, int* defaultValue);
    bool SetManual(unsigned id, int value);
    void StreamLoop();
    bool DeliverFrame(const BYTE* data, std::uint32_t used, double time);

    IV4l2Io& m_io;                // cameras
    IV4l2Io* m_openIo = nullptr;  // the layer of the open device
    int m_fd = -1;
    int m_openDevice = -1;
    ST_CAPTURE_PARAM m_param{};
    BITMAPINFOHEADER m_captureFormat{};
    std::uint32_t m_devicePixelFormat = 0;
    std::uint32_t m_bytesPerLine = 0;
    bool m_decodeMjpeg = false;
    bool m_flipRows = false;
    NegotiationResult m_negotiation;
    std::unique_ptr<CCrossbarRouter> m_router;
    int m_inputCount = 0;
    CCaptureSizeTable m_sizes;
    int m_sizesDevice = -1;
    std::vector<Mapping> m_buffers;
    std::vector<BYTE> m_convert;  // streaming thread: decoded or repacked frame
    CMjpegDecoder m_mjpeg;        // streaming thread
    std::thread m_thread;
    int m_stopEvent = -1;
    std::atomic<int> m_captureResult{kCaptureRunning};
};
