/*
 * Opens a V4L2 capture node through an IV4l2Io layer, sets a negotiated format, maps a small ring
 * of kernel buffers and runs a worker thread that dequeues each frame, repacks, flips or
 * MJPEG-decodes it and hands it to OnCaptureData. StartCapture drives the order Init,
 * EnumVideoPreviewSize, BuildPreviewGraph, StartView; StopCapture undoes it through TearDownGraph
 * (stop thread, stream off, unmap) before closing the descriptor. m_fd, m_openIo and m_buffers are
 * set by the owner's thread and only read by the streaming thread while it runs. Picture controls
 * map a 0..50 scale onto each device control's own range, and TV standards are tried family by
 * family.
 */
#include "media/devices/DSCapture.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/TraceLog.h"
#include "media/devices/CrossbarRouter.h"
#include "media/devices/TestPatternCamera.h"
#include "media/devices/V4l2Formats.h"
#include "media/devices/V4l2VirtualIo.h"
#include "platform/TextCodec.h"

namespace {

// Count asked of VIDIOC_REQBUFS; the driver may grant another, and AllocateBuffers maps whatever
// count comes back.
constexpr int kBufferCount = 4;

// Picture control types 1..5 -> V4L2 controls.
unsigned ColorControl(int type)
{
    // kColorRestore and unknown types give 0, which callers treat as no control.
    switch (type) {
    case CDSCapture::kBrightness: return V4L2_CID_BRIGHTNESS;
    case CDSCapture::kHue: return V4L2_CID_HUE;
    case CDSCapture::kContrast: return V4L2_CID_CONTRAST;
    case CDSCapture::kSaturation: return V4L2_CID_SATURATION;
    case CDSCapture::kGamma: return V4L2_CID_GAMMA;
    default: return 0;
    }
}

// The automatic switch that belongs to a picture control, 0 when it has none.
unsigned AutoControl(unsigned id)
{
    // Only brightness and hue have an automatic switch here, so SetManual and ResetProperty skip
    // contrast, saturation and gamma.
    switch (id) {
    case V4L2_CID_BRIGHTNESS: return V4L2_CID_AUTOBRIGHTNESS;
    case V4L2_CID_HUE: return V4L2_CID_HUE_AUTO;
    default: return 0;
    }
}

// The analog standards of each family in the order tried, as the bit of the classic
// standard list (NTSC 0x1.., PAL 0x10.., SECAM 0x1000..) beside the V4L2 standard.
struct Standard {
    std::uint32_t classic;
    v4l2_std_id v4l2;
};
// SetTVFormat stops at the first row carrying a bit, so the sibling rows at the end only matter to
// GetTVFormat, which ORs the classic bits of every row whose V4L2 mask overlaps the device's; a
// device reporting PAL_B1 alone reads back as 0x10, the PAL family.
const Standard kStandards[] = {
    {0x1, V4L2_STD_NTSC_M},
    {0x2, V4L2_STD_NTSC_M_JP},
    {0x4, V4L2_STD_NTSC_443},
    {0x10, V4L2_STD_PAL_B},
    {0x20, V4L2_STD_PAL_D},
    {0x40, V4L2_STD_PAL_G},
    {0x80, V4L2_STD_PAL_H},
    {0x100, V4L2_STD_PAL_I},
    {0x200, V4L2_STD_PAL_M},
    {0x400, V4L2_STD_PAL_N},
    {0x800, V4L2_STD_PAL_60},
    {0x1000, V4L2_STD_SECAM_B},
    {0x2000, V4L2_STD_SECAM_D},
    {0x4000, V4L2_STD_SECAM_G},
    {0x8000, V4L2_STD_SECAM_H},
    {0x10000, V4L2_STD_SECAM_K},
    {0x20000, V4L2_STD_SECAM_K1},
    {0x40000, V4L2_STD_SECAM_L},
    {0x80000, V4L2_STD_SECAM_LC},
    // V4L2 standards without a bit of their own read back as their nearest sibling.
    {0x1, V4L2_STD_NTSC_M_KR},
    {0x10, V4L2_STD_PAL_B1},
    {0x20, V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
    {0x400, V4L2_STD_PAL_Nc},
};

std::string FieldText(const std::uint8_t* field, std::size_t size)
{
    // V4L2 text fields need not be terminated when full, so strnlen bounds the copy: a 32-byte
    // card name filling all 32 bytes gives a 32-character string.
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
}

// The V4L2 request for a format of the chain.
v4l2_format ToV4l2Format(const VideoFormat& format)
{
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A zero pixel format here means no V4L2 equivalent; TryDeviceFormat rejects it before asking
    // the driver.
    f.fmt.pix.pixelformat = ToV4l2PixelFormat(format.compression, format.bitCount);
    f.fmt.pix.width = static_cast<std::uint32_t>(format.width);
    f.fmt.pix.height = static_cast<std::uint32_t>(format.height);
    f.fmt.pix.field = V4L2_FIELD_NONE;
    return f;
}

}  // namespace

// The layer is held by reference, so it has to outlive this object.
CDSCapture::CDSCapture(IV4l2Io* io) : m_io(io ? *io : DefaultV4l2Io()) {}

CDSCapture::~CDSCapture()
{
    // Joins the streaming thread and releases buffers while the members it uses still exist.
    if (m_fd >= 0)
        StopCapture();
}

// The base handlers drop frames and end notices.
void CDSCapture::OnCaptureData(double, BYTE*, long) {}
void CDSCapture::OnCaptureEnd(int) {}

// ---- device list ----

std::vector<CDSCapture::Device> CDSCapture::ListDevices(IV4l2Io& io)
{
    std::vector<Device> devices;
    for (const auto& node : io.DeviceNodes()) {
        const int fd = io.Open(node);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        if (io.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node rather than the whole
            // physical device.
            const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING))
                devices.push_back(Device{&io, node, FieldText(cap.card, sizeof cap.card)});
        }
        // Closed whether or not the query succeeded; only the node path is kept.
        io.Close(fd);
    }
    // Appended last, so the list is never empty. Each call reopens every node, so an index can
    // point elsewhere if devices appear or vanish between calls.
    devices.push_back(Device{&TestPatternIo(), CTestPatternCamera::kNode, CTestPatternCamera::kCardName});
    return devices;
}

int CDSCapture::NameOf(IV4l2Io& io, int index, char* buffer, unsigned size)
{
    const auto devices = ListDevices(io);
    if (index < 0 || index >= static_cast<int>(devices.size()) || !buffer)
        return 0;
    // In the system code page; given only whole.
    const std::string name = qv::Utf8ToGbk(devices[static_cast<std::size_t>(index)].name);
    // The name plus terminator must fit: with size 10 a 9-byte name is copied and 9 returned, a
    // 10-byte name gives 0 and nothing written. An empty name also returns 0.
    if (name.size() >= size)
        return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}

int CDSCapture::GetDevicesCount()
{
    return static_cast<int>(ListDevices(DefaultV4l2Io()).size());
}

int CDSCapture::GetDevicesName(int index, char* buffer, unsigned size)
{
    return NameOf(DefaultV4l2Io(), index, buffer, size);
}

int CDSCapture::DevicesCount()
{
    return static_cast<int>(ListDevices(m_io).size());
}

int CDSCapture::DevicesName(int index, char* buffer, unsigned size)
{
    return NameOf(m_io, index, buffer, size);
}

// ---- start, build, stop ----

int CDSCapture::Init(int device)
{
    // The index is resolved against a freshly built list, not one cached by the caller.
    const auto devices = ListDevices(m_io);
    if (device < 0 || device >= static_cast<int>(devices.size())) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::Init>,Not found video capture device!\n");
        return 0;
    }
    const Device& d = devices[static_cast<std::size_t>(device)];
    m_fd = d.io->Open(d.node);
    if (m_fd < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::Init>,Not found video capture device!\n");
        return 0;
    }
    // Every later ioctl goes through this layer, so the test-pattern camera and real cameras share
    // all code below.
    m_openIo = d.io;
    m_openDevice = device;
    return 1;
}

int CDSCapture::StartCapture(const ST_CAPTURE_PARAM* param)
{
    if (!param)
        return 0;
    char name[256] = "";
    // Only for the trace line; on failure the name stays empty.
    DevicesName(param->device, name, sizeof name);
    WriteTraceLevel(TRACE_LEVEL_ERROR, "Start capture devices id = %d,width = %d,height = %d,name = %s\n",
                    param->device, param->width, param->height, name);
    // The size table belongs to one device; a different device makes EnumVideoPreviewSize probe
    // again.
    if (m_sizes.Probed() && param->device != m_sizesDevice)
        m_sizes.Reset();
    m_param = *param;
    if (m_param.frameRate < 1)
        m_param.frameRate = 15;
    // A second start on an open device closes it first, joining any running thread.
    if (m_fd >= 0)
        StopCapture();
    if (!Init(m_param.device)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StartCapture>,Init device failed!\n");
        return 0;
    }
    // The result is not checked; a failure leaves the table unprobed.
    EnumVideoPreviewSize();
    if (!BuildPreviewGraph()) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StartCapture>,BuildPreviewGraph failed!\n");
        // Releases the router, buffers and descriptor of the half-built graph.
        StopCapture();
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StartCapture>,BuildPreviewGraph failed end ===!\n");
        return 0;
    }
    if (!StartView()) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StartCapture>,StartView failed!\n");
        return 0;
    }
    WriteTrace("<CDSCapture::StartCapture>,Start capture successed!\n");
    return 1;
}

// VIDIOC_TRY_FMT leaves the device's format unchanged. Asking for 1280x720 MJPG and getting
// 1280x720 YUYV back counts as refused.
bool CDSCapture::TryDeviceFormat(const VideoFormat& format)
{
    v4l2_format f = ToV4l2Format(format);
    const std::uint32_t wanted = f.fmt.pix.pixelformat;
    if (wanted == 0 || m_openIo->Ioctl(m_fd, VIDIOC_TRY_FMT, &f) != 0)
        return false;
    // A driver answers with the nearest it has; only the format itself counts as taken.
    return f.fmt.pix.pixelformat == wanted && static_cast<int>(f.fmt.pix.width) == format.width &&
           static_cast<int>(f.fmt.pix.height) == format.height;
}

int CDSCapture::BuildPreviewGraph()
{
    DeviceCaps device;
    device.caps = ReadDeviceCaps(*m_openIo, m_fd);
    // A device that lists its capabilities is negotiated from that list; otherwise negotiation
    // probes candidates one by one through TryDeviceFormat.
    device.listed = !device.caps.empty();
    if (!device.listed)
        device.accepts = [this](const VideoFormat& f) { return TryDeviceFormat(f); };
    m_negotiation = NegotiateFormat(FormatRequest{m_param.width, m_param.height, m_param.frameRate}, device);
    for (const auto& line : m_negotiation.log)
        WriteTrace("%s", line.c_str());
    if (!m_negotiation.ok)
        return 0;

    // S_FMT may adjust the request, so the format actually used is read back with G_FMT below.
    v4l2_format f = ToV4l2Format(m_negotiation.format);
    if (m_openIo->Ioctl(m_fd, VIDIOC_S_FMT, &f) != 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::BuildPreviewGraph>,SetValidFormat failed!\n");
        return 0;
    }
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // frameRate is at least 1 here; 15 becomes a frame interval of 1/15 s.
    parm.parm.capture.timeperframe = v4l2_fract{1, static_cast<std::uint32_t>(m_param.frameRate)};
    m_openIo->Ioctl(m_fd, VIDIOC_S_PARM, &parm);  // a fixed-rate device keeps its own

    // Input routing follows S_FMT, before the connected format is read back.
    GetVideoInput();

    // The connected format is what the device ended with.
    std::memset(&f, 0, sizeof f);
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    DWORD compression = 0;
    WORD bits = 0;
    if (m_openIo->Ioctl(m_fd, VIDIOC_G_FMT, &f) != 0 ||
        !FromV4l2PixelFormat(f.fmt.pix.pixelformat, &compression, &bits)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR,
                        "<CDSCapture::BuildPreviewGraph>,Could not read the connected media type error=%d\n", errno);
        return 0;
    }
    // These four values steer DeliverFrame on the streaming thread and must be final before
    // StartView.
    m_devicePixelFormat = f.fmt.pix.pixelformat;
    m_bytesPerLine = f.fmt.pix.bytesperline;
    m_decodeMjpeg = compression == kFourCC_MJPG;
    // Uncompressed RGB arrives top-down and is flipped to the bottom-up row order a DIB uses.
    m_flipRows = compression == BI_RGB;
    if (m_decodeMjpeg) {
        // Motion JPEG that reaches us undecoded is turned into I420 here.
        compression = kFourCC_I420;
        // I420 has 12 bits per pixel: 8 of luma plus a quarter-size U and V plane.
        bits = 12;
    }
    VideoFormat connected;
    connected.compression = compression;
    connected.bitCount = bits;
    connected.width = static_cast<int>(f.fmt.pix.width);
    connected.height = static_cast<int>(f.fmt.pix.height);
    // Packed size, computed in 64 bits before dividing: 640x480 at 12 bits gives 460800 bytes,
    // RGB24 gives 921600. Row padding from bytesperline is not included.
    connected.imageSize = static_cast<DWORD>(static_cast<long long>(bits) * connected.width * connected.height / 8);
    m_captureFormat = ToBitmapInfo(connected);
    WriteTraceLevel(TRACE_LEVEL_ERROR,
                    "<CDSCapture::BuildPreviewGraph>,Capture format:Width = %d,\t\tHeight = %d,Bitcount = %d,"
                    "Compression = %u\n",
                    m_captureFormat.biWidth, m_captureFormat.biHeight, m_captureFormat.biBitCount,
                    m_captureFormat.biCompression);

    // Buffers are allocated only after the final format, so their lengths match it.
    if (!AllocateBuffers())
        return 0;
    // Controls go back to automatic and PAL is tried; a device without an analog decoder fails
    // SetTVFormat, and that result is ignored.
    ResetProperty();
    SetTVFormat(kTvPal);
    return 1;
}

bool CDSCapture::AllocateBuffers()
{
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant fewer buffers than asked; zero means the device cannot stream by mmap.
    if (m_openIo->Ioctl(m_fd, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::BuildPreviewGraph>,Cannot get buffers error=%d\n", errno);
        return false;
    }
    for (std::uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer b{};
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (m_openIo->Ioctl(m_fd, VIDIOC_QUERYBUF, &b) != 0)
            return false;
        void* p = m_openIo->Mmap(b.length, m_fd, b.m.offset);
        if (p == MAP_FAILED)
            return false;
        // Recorded before queueing, so FreeBuffers also unmaps a buffer whose QBUF failed.
        m_buffers.push_back(Mapping{p, b.length});
        // Queued now so the driver can fill it as soon as streaming starts.
        if (m_openIo->Ioctl(m_fd, VIDIOC_QBUF, &b) != 0)
            return false;
    }
    return true;
}

void CDSCapture::FreeBuffers()
{
    for (const auto& m : m_buffers)
        m_openIo->Munmap(m.address, m.length);
    m_buffers.clear();
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // A zero-count request asks the driver to release its buffers; the mappings are already gone
    // by then.
    m_openIo->Ioctl(m_fd, VIDIOC_REQBUFS, &req);
}

int CDSCapture::StartView()
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_openIo->Ioctl(m_fd, VIDIOC_STREAMON, &type) != 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StartView>,Cannot start graph!\n");
        return 0;
    }
    // The worker polls this descriptor beside the device's to be woken for stopping.
    m_stopEvent = ::eventfd(0, EFD_CLOEXEC);
    if (m_stopEvent < 0)
        return 0;
    // Reset before the thread starts, so CaptureResult reflects this run only.
    m_captureResult = kCaptureRunning;
    m_thread = std::thread([this] { StreamLoop(); });
    return 1;
}

void CDSCapture::StopView()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(m_stopEvent, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
    m_stopEvent = -1;
    if (m_fd >= 0) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming is turned off only after the join, so the worker never dequeues from a stopped
        // queue.
        m_openIo->Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
}

void CDSCapture::TearDownGraph()
{
    // The thread must be gone before FreeBuffers unmaps the memory it reads.
    StopView();
    if (m_fd >= 0)
        FreeBuffers();
    m_router.reset();
    m_inputCount = 0;
}

void CDSCapture::StopCapture()
{
    if (m_fd >= 0) {
        TearDownGraph();
        m_openIo->Close(m_fd);
        m_fd = -1;
        m_openIo = nullptr;
    }
    // Traced even when nothing was open.
    WriteTrace("<CDSCapture::StopCapture>,Stoped Capture!\n");
}

int CDSCapture::SetFormat(const ST_CAPTURE_PARAM* param)
{
    if (!param || m_fd < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::SetFormat>,m_pCap or m_pCGB2 is NULL\n");
        return 0;
    }
    // A different device needs a full reopen; the same device keeps its descriptor and only the
    // graph is rebuilt.
    if (param->device != m_param.device) {
        StopCapture();
        return StartCapture(param);
    }
    TearDownGraph();
    m_param = *param;
    if (m_param.frameRate <= 0)
        m_param.frameRate = 15;
    // The rebuild's own result: a graph that could not be rebuilt is not reported as running.
    if (!BuildPreviewGraph())
        return 0;
    return StartView();
}

// ---- streaming ----

void CDSCapture::StreamLoop()
{
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    for (;;) {
        // No timeout: the loop wakes only for a frame, a device error or the stop event.
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Checked first, so a stop wins over a pending frame and is not reported as a lost device.
        if (fds[1].revents)
            return;  // stopped by the owner
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (m_openIo->Ioctl(m_fd, VIDIOC_DQBUF, &b) != 0) {
            // EAGAIN or EINTR means no frame this time; the loop polls again.
            if (errno == EAGAIN || errno == EINTR)
                continue;
            break;
        }
        // A buffer with an out-of-range index or the error flag is not delivered but is still
        // queued again.
        if (b.index < m_buffers.size() && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
            // Driver timestamp in seconds: tv_sec 12 and tv_usec 500000 give 12.5.
            const double time = static_cast<double>(b.timestamp.tv_sec) + b.timestamp.tv_usec / 1e6;
            // bytesused is clamped to the mapping so DeliverFrame never reads past it.
            const std::uint32_t used =
                std::min<std::uint32_t>(b.bytesused, static_cast<std::uint32_t>(m_buffers[b.index].length));
            DeliverFrame(static_cast<const BYTE*>(m_buffers[b.index].address), used, time);
        }
        // Queuing it again hands the buffer back to the driver, so memory passed straight to
        // OnCaptureData is only valid during that call.
        if (m_openIo->Ioctl(m_fd, VIDIOC_QBUF, &b) != 0)
            break;
    }
    WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StreamLoop>,Capture device lost! error=%d\n", errno);
    // The descriptor stays open; the owner still calls StopCapture to release it.
    m_captureResult = kCaptureDeviceLost;
    OnCaptureEnd(kCaptureDeviceLost);
}

bool CDSCapture::DeliverFrame(const BYTE* data, std::uint32_t used, double time)
{
    const int w = m_captureFormat.biWidth, h = m_captureFormat.biHeight;
    const std::size_t size = m_captureFormat.biSizeImage;
    // MJPEG frames are decoded into m_convert at the I420 size set in BuildPreviewGraph.
    if (m_decodeMjpeg) {
        m_convert.resize(size);
        // A frame that does not decode is dropped; StreamLoop does not look at the return value.
        if (!m_mjpeg.DecodeToI420(data, used, w, h, m_convert.data(), m_convert.size())) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::StreamLoop>,Bad MJPEG frame of %u bytes dropped\n", used);
            return false;
        }
        OnCaptureData(time, m_convert.data(), static_cast<long>(size));
        return true;
    }
    // Packed row bytes: 640 wide at 16 bits gives 1280. For planar formats this is only a size
    // unit, and planar frames are treated as unpadded.
    const std::size_t line = static_cast<std::size_t>(w) * m_captureFormat.biBitCount / 8;
    const bool planar = m_captureFormat.biCompression == kFourCC_I420 ||
                        m_captureFormat.biCompression == kFourCC_YV12 || m_captureFormat.biCompression == kFourCC_IYUV;
    // The driver's bytesperline is used when it is wider than a packed row.
    const std::size_t stride = planar ? line : std::max<std::size_t>(line, m_bytesPerLine);
    // Unpadded, unflipped frames are passed straight from the mapped buffer without a copy.
    if (!m_flipRows && stride == line) {
        if (used < size)
            return false;  // a short frame is not a frame
        OnCaptureData(time, const_cast<BYTE*>(data), static_cast<long>(size));
        return true;
    }
    // Padded rows are packed; RGB rows are turned bottom-up, as a DIB has them.
    if (used < stride * static_cast<std::size_t>(h - 1) + line)
        return false;
    m_convert.resize(size);
    for (int row = 0; row < h; ++row) {
        // Row 0 of a flipped frame lands in the last row of the output.
        const int to = m_flipRows ? h - 1 - row : row;
        std::memcpy(m_convert.data() + static_cast<std::size_t>(to) * line,
                    data + stride * static_cast<std::size_t>(row), line);
    }
    OnCaptureData(time, m_convert.data(), static_cast<long>(size));
    return true;
}

// ---- inputs ----

void CDSCapture::GetVideoInput()
{
    int result = CCrossbarRouter::kFail;
    auto router = std::make_unique<CCrossbarRouter>(*m_openIo, m_fd, &result);
    // Any result but kOk, such as a device with only camera sensors, leaves m_router empty and
    // m_inputCount at 0.
    if (result != CCrossbarRouter::kOk)
        return;  // no analog inputs: no router
    m_router = std::move(router);
    m_router->GetInputCount(&m_inputCount);
    if (m_inputCount <= 0)
        return;
    int chosen = 0;
    // Defaults to the first input whose connector type is 2 and whose name can be read, else input
    // 0.
    for (int i = 0; i < m_inputCount; ++i) {
        int type = 0;
        char name[64];
        if (m_router->GetInputType(i, &type) == CCrossbarRouter::kOk && type == 2 &&
            m_router->GetInputName(i, name, sizeof name) == CCrossbarRouter::kOk) {
            chosen = i;
            break;
        }
    }
    // A caller's input inside the range replaces the default; out-of-range values keep it.
    if (m_param.input >= 0 && m_param.input < m_inputCount)
        chosen = m_param.input;
    // A failure to route is not reported.
    m_router->SetInputIndex(chosen);
}

int CDSCapture::GetInputCount()
{
    return m_router ? m_inputCount : 0;
}

int CDSCapture::GetInputName(unsigned index, char* buffer, int size)
{
    // The index is unsigned, so a negative value passed in wraps large and is rejected here.
    if (!m_router || index >= static_cast<unsigned>(m_inputCount))
        return 0;
    if (m_router->GetInputName(static_cast<int>(index), buffer, size) != CCrossbarRouter::kOk) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::GetInputName>,Cannot get video input name!unInput = %d\n",
                        index);
        return 0;
    }
    // Length of what was written, which may be a truncated name.
    return static_cast<int>(std::strlen(buffer));
}

int CDSCapture::SelectInput(unsigned index)
{
    if (!m_router || index >= static_cast<unsigned>(m_inputCount))
        return 0;
    return m_router->SetInputIndex(static_cast<int>(index)) == CCrossbarRouter::kOk ? 1 : 0;
}

// ---- standard sizes ----

int CDSCapture::EnumVideoPreviewSize()
{
    // Cached per device; StartCapture resets the table when the device changes.
    if (m_sizes.Probed())
        return 1;
    if (m_fd < 0) {
        WriteTrace("EnumVideoPreviewSize() not found capdevice \n");
        return 0;
    }
    const auto caps = ReadDeviceCaps(*m_openIo, m_fd);
    // Without a capability list each table size is tried against the driver instead.
    if (caps.empty()) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::EnumVideoPreviewSize>,GetNumberOfCapabilities failed!\n");
        ProbeSizes();
    } else {
        for (const auto& c : caps) {
            WriteTrace("format=%d, minw=%d, minh=%d, sizew=%d, sizeh=%d  x=%d, y=%d\n", static_cast<int>(c.compression),
                       c.minWidth, c.minHeight, c.maxWidth, c.maxHeight, c.granularityX, c.granularityY);
            m_sizes.MarkSupportedSizes(c.minWidth, c.minHeight, c.maxWidth, c.maxHeight, c.granularityX,
                                       c.granularityY);
        }
    }
    // Marked probed even when ProbeSizes could not read the current format, so it is not retried
    // for this device.
    m_sizes.SetProbed(true);
    m_sizesDevice = m_openDevice;
    return 1;
}

void CDSCapture::ProbeSizes()
{
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    DWORD compression = 0;
    WORD bits = 0;
    if (m_openIo->Ioctl(m_fd, VIDIOC_G_FMT, &f) != 0 ||
        !FromV4l2PixelFormat(f.fmt.pix.pixelformat, &compression, &bits)) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<EnumVideoPreviewSize>,pSC GetFormat failed!\n");
        return;
    }
    for (int i = 0; i < CCaptureSizeTable::kSizes; ++i) {
        // Sizes already marked are not tried again.
        if (m_sizes.Supported(i))
            continue;
        const int w = g_CaptureSizes[i].width, h = g_CaptureSizes[i].height;
        // The current pixel format is tried first, then each probe format until one is accepted.
        if (TryDeviceFormat(VideoFormat{compression, bits, w, h, 0, 0})) {
            WriteTrace("Success width=%d,height=%d\n", w, h);
            m_sizes.Mark(i);
            continue;
        }
        for (const auto& p : g_ProbeFormats) {
            if (TryDeviceFormat(VideoFormat{p.compression, p.bitCount, w, h, 0, 0})) {
                WriteTrace("SuccessEx compress=%d bitCount=%d width=%d,height=%d\n", static_cast<int>(p.compression),
                           p.bitCount, w, h);
                m_sizes.Mark(i);
                break;
            }
        }
    }
}

int CDSCapture::GetSizeCount()
{
    return m_sizes.Count();
}

int CDSCapture::GetSize(int index, int out[2])
{
    return m_sizes.Get(index, out);
}

// ---- picture controls ----

bool CDSCapture::QueryControl(unsigned id, int* minimum, int* maximum, int* defaultValue)
{
    v4l2_queryctrl q{};
    q.id = id;
    // A disabled control counts as absent.
    if (m_openIo->Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) != 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
        return false;
    *minimum = q.minimum;
    *maximum = q.maximum;
    // The default is optional; callers that only need the range pass nullptr.
    if (defaultValue)
        *defaultValue = q.default_value;
    return true;
}

bool CDSCapture::SetManual(unsigned id, int value)
{
    // The automatic switch is turned off first so the manual value holds; a missing switch is
    // ignored.
    if (const unsigned automatic = AutoControl(id)) {
        v4l2_control off{automatic, 0};
        m_openIo->Ioctl(m_fd, VIDIOC_S_CTRL, &off);  // absent on most devices
    }
    v4l2_control c{id, value};
    return m_openIo->Ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0;
}

int CDSCapture::SetVideoColor(int type, int value)
{
    // The range is checked before the type, so restore also needs a value of 0..50.
    if (value < 0 || value > 50)
        return 0;
    if (m_fd < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::SetVideoColor>,Find IAMVideoProcAmp Interface failed!\n");
        return 0;
    }
    // Restore sets every known control, including ones without an automatic switch, to the
    // device's own default.
    if (type == kColorRestore) {
        // Each control back to its own default.
        for (unsigned id :
             {V4L2_CID_BRIGHTNESS, V4L2_CID_HUE, V4L2_CID_SATURATION, V4L2_CID_CONTRAST, V4L2_CID_GAMMA}) {
            int lo, hi, def;
            if (QueryControl(id, &lo, &hi, &def))
                SetManual(id, def);
        }
        return 1;
    }
    const unsigned id = ColorControl(type);
    int lo, hi;
    if (id && QueryControl(id, &lo, &hi, nullptr))
        SetManual(id, lo + static_cast<int>(static_cast<long long>(hi - lo) * value / 50));
    return 1;
}

int CDSCapture::GetVideoColor(int type, int* value)
{
    const unsigned id = ColorControl(type);
    if (!id || !value)
        return 0;
    if (m_fd < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::SetVideoColor>,Find IAMVideoProcAmp Interface failed!\n");
        return 0;
    }
    int lo, hi;
    v4l2_control c{id, 0};
    // A control that is missing, unreadable or has a single value cannot be put on the scale.
    if (!QueryControl(id, &lo, &hi, nullptr) || hi <= lo || m_openIo->Ioctl(m_fd, VIDIOC_G_CTRL, &c) != 0)
        return 0;
    *value = static_cast<int>(static_cast<long long>(c.value - lo) * 50 / (hi - lo));
    return 1;
}

void CDSCapture::ResetProperty()
{
    if (m_fd < 0) {
        WriteTraceLevel(TRACE_LEVEL_ERROR, "<CDSCapture::ResetProperty>,Find IAMVideoProcAmp Interface failed!\n");
        return;
    }
    // The device takes over the controls it can run itself.
    for (unsigned id : {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_GAMMA, V4L2_CID_HUE}) {
        int lo, hi;
        const unsigned automatic = AutoControl(id);
        if (!automatic || !QueryControl(id, &lo, &hi, nullptr))
            continue;
        v4l2_control on{automatic, 1};
        m_openIo->Ioctl(m_fd, VIDIOC_S_CTRL, &on);
    }
}

std::vector<CaptureControl> CDSCapture::GetControls()
{
    std::vector<CaptureControl> controls;
    if (m_fd < 0)
        return controls;
    v4l2_queryctrl q{};
    // The NEXT_CTRL flag asks the driver for the first control after the given id, walking all of
    // them.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (m_openIo->Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0) {
        // Class entries are headings, not settable controls.
        if (!(q.flags & V4L2_CTRL_FLAG_DISABLED) && q.type != V4L2_CTRL_TYPE_CTRL_CLASS) {
            v4l2_control c{q.id, 0};
            // A control that cannot be read keeps value 0.
            m_openIo->Ioctl(m_fd, VIDIOC_G_CTRL, &c);
            controls.push_back(CaptureControl{q.id, FieldText(q.name, sizeof q.name), q.type, q.minimum, q.maximum,
                                              q.step, q.default_value, c.value});
        }
        // The next query starts after the id the driver just returned.
        const unsigned next = q.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        q = v4l2_queryctrl{};
        q.id = next;
    }
    return controls;
}

// Raw device value, without the 0..50 scaling.
int CDSCapture::SetControl(unsigned id, int value)
{
    if (m_fd < 0)
        return 0;
    v4l2_control c{id, value};
    return m_openIo->Ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0 ? 1 : 0;
}

// ---- TV standard ----

int CDSCapture::SetTVFormat(int family)
{
    if (m_fd < 0)
        return 0;
    std::uint32_t lo, hi;
    switch (family) {
    // Each family is a run of classic bits, tried from low to high.
    case kTvPal: lo = 0x10, hi = 0x800; break;
    case kTvNtsc: lo = 0x1, hi = 0x4; break;
    case kTvSecam: lo = 0x1000, hi = 0x80000; break;
    default: return 0;
    }
    for (std::uint32_t bit = lo; bit <= hi; bit <<= 1) {
        // Only the first row with the bit is tried; the break skips its siblings.
        for (const auto& s : kStandards) {
            if (s.classic != bit)
                continue;
            v4l2_std_id id = s.v4l2;
            if (m_openIo->Ioctl(m_fd, VIDIOC_S_STD, &id) == 0)
                return 1;
            break;
        }
        // errno comes from the failed S_STD; these codes mean the device has no analog standards,
        // so no other bit is tried.
        if (errno == ENODATA || errno == ENOTTY || errno == ENODEV)
            return 0;  // no analog decoder
    }
    return 0;
}

int CDSCapture::GetTVFormat(int* family)
{
    if (m_fd < 0 || !family)
        return 0;
    v4l2_std_id id = 0;
    if (m_openIo->Ioctl(m_fd, VIDIOC_G_STD, &id) != 0)
        return 0;
    std::uint32_t classic = 0;
    for (const auto& s : kStandards)
        if (id & s.v4l2)
            classic |= s.classic;
    // NTSC bits are checked first, then PAL, then SECAM: PAL_B|PAL_G reads back as 0x50, the PAL
    // family.
    if (classic & 0xF)
        *family = kTvNtsc;
    else if (classic & 0xFF0)
        *family = kTvPal;
    else if (classic & 0xFF000)
        *family = kTvSecam;
    else
        return 0;
    return 1;
}

int CDSCapture::ShowPropertyPage(void*)
{
    // The page itself is the client's dialog over GetControls/SetControl.
    return m_fd < 0 ? 0 : 1;
}
