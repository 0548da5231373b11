/*
 * Emulates a V4L2 capture device inside the process. The device file layer calls OpenHandle,
 * Ioctl, Map and CloseHandle, and Dispatch turns each ioctl into reads and writes of the format,
 * buffer, input, control and standard state under m_lock. The set-up calls fill the tables before
 * opening, and the first added format becomes current through SetFormat. Streaming follows the
 * V4L2 order: REQBUFS allocates buffers of the current sizeimage, QBUF queues indices, STREAMON
 * calls OnStreamOn, and each DQBUF takes one readiness count from the descriptor and has
 * ProduceFrame fill the oldest queued buffer.
 */
#include "media/devices/V4l2VirtualDevice.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Sets errno and returns -1, the V4L2 error convention every handler uses.
int Fail(int error)
{
    errno = error;
    return -1;
}

// Planar YUV reports the luma row only; 0 means no fixed row, such as MJPEG.
std::uint32_t BytesPerLine(std::uint32_t pixelFormat, std::uint32_t width)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY: return width * 2;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24: return width * 3;
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32: return width * 4;
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420: return width;
    default: return 0;
    }
}

// 640x480 gives 460800 bytes for YUV420 and 1280*480 = 614400 for YUYV; a format without a fixed
// row gets width*height*2.
std::uint32_t ImageBytes(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height)
{
    if (pixelFormat == V4L2_PIX_FMT_YUV420 || pixelFormat == V4L2_PIX_FMT_YVU420)
        return width * height * 3 / 2;
    const std::uint32_t line = BytesPerLine(pixelFormat, width);
    return line ? line * height : width * height * 2;  // compressed: room for a frame
}

// Clamps, then rounds down onto the step grid from lo: v=101, lo=32, step=2 gives 32 + 69/2*2 =
// 100.
std::uint32_t Nearest(std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step)
{
    v = std::clamp(v, lo, hi);
    if (step > 1)
        v = lo + (v - lo) / step * step;
    return v;
}

// Zero-fills the field and copies at most size-1 bytes, so the text always ends in a null; longer
// text is cut.
void CopyName(std::uint8_t* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

}  // namespace

CV4l2VirtualDevice::CV4l2VirtualDevice(std::string card) : m_card(std::move(card)) {}

CV4l2VirtualDevice::~CV4l2VirtualDevice()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CV4l2VirtualDevice::AddFormat(std::uint32_t pixelFormat, std::vector<v4l2_frmsize_discrete> sizes)
{
    // Only the first format added becomes current: SetFormat with a 0x0 request picks the smallest
    // listed area.
    m_formats.push_back(Format{pixelFormat, std::move(sizes), {}});
    if (m_format.pixelformat == 0) {
        v4l2_format f{};
        f.fmt.pix.pixelformat = pixelFormat;
        SetFormat(&f, true);
    }
}

void CV4l2VirtualDevice::AddFormatRange(std::uint32_t pixelFormat, int minW, int minH, int maxW, int maxH, int stepX,
                                        int stepY)
{
    Format f;
    f.pixelFormat = pixelFormat;
    // Members go in v4l2_frmsize_stepwise order: min, max and step of the width, then of the
    // height.
    f.range = v4l2_frmsize_stepwise{static_cast<std::uint32_t>(minW),  static_cast<std::uint32_t>(maxW),
                                    static_cast<std::uint32_t>(stepX), static_cast<std::uint32_t>(minH),
                                    static_cast<std::uint32_t>(maxH),  static_cast<std::uint32_t>(stepY)};
    m_formats.push_back(f);
    if (m_format.pixelformat == 0) {
        v4l2_format vf{};
        vf.fmt.pix.pixelformat = pixelFormat;
        SetFormat(&vf, true);
    }
}

void CV4l2VirtualDevice::AddInput(Input input)
{
    m_inputs.push_back(std::move(input));
}

void CV4l2VirtualDevice::AddControl(Control control)
{
    m_controls.push_back(std::move(control));
}

void CV4l2VirtualDevice::SetStandards(v4l2_std_id supported, v4l2_std_id current)
{
    m_standards = supported;
    m_standard = current;
}

int CV4l2VirtualDevice::CreateHandle()
{
    // In semaphore mode each read takes one count, so each SignalHandle write lets exactly one
    // read through.
    return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE);
}

int CV4l2VirtualDevice::OpenHandle()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // One open at a time: a second open gets EBUSY until CloseHandle; after Unplug opens fail with
    // ENODEV.
    if (m_gone)
        return Fail(ENODEV);
    if (m_fd >= 0)
        return Fail(EBUSY);
    m_fd = CreateHandle();
    return m_fd;
}

void CV4l2VirtualDevice::CloseHandle()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Stops the subclass's pacing before the descriptor goes, then frees every buffer, so memory
    // handed out by Map is gone and the next open starts again from REQBUFS.
    if (m_streaming)
        OnStreamOff();
    m_streaming = false;
    m_buffers.clear();
    m_queued.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

// Reads m_fd, so callers hold m_lock; a write failure is ignored.
void CV4l2VirtualDevice::SignalHandle()
{
    const std::uint64_t one = 1;
    if (m_fd >= 0)
        (void)!::write(m_fd, &one, sizeof one);
}

void CV4l2VirtualDevice::Unplug()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // After this Ioctl, Map and OpenHandle fail with ENODEV; the signal makes the descriptor
    // readable so a thread waiting on it wakes.
    m_gone = true;
    SignalHandle();
}

bool CV4l2VirtualDevice::Gone() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_gone;
}

bool CV4l2VirtualDevice::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_fd >= 0;
}

v4l2_pix_format CV4l2VirtualDevice::CurrentFormat() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_format;
}

v4l2_fract CV4l2VirtualDevice::TimePerFrame() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_timePerFrame;
}

bool CV4l2VirtualDevice::Streaming() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_streaming;
}

int CV4l2VirtualDevice::CurrentInput() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_input;
}

v4l2_std_id CV4l2VirtualDevice::CurrentStandard() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_standard;
}

std::int32_t CV4l2VirtualDevice::ControlValue(std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& c : m_controls)
        if (c.id == id)
            return c.value;
    return 0;
}

int CV4l2VirtualDevice::FramesDequeued() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_frameCount);
}

void* CV4l2VirtualDevice::Map(std::size_t length, std::int64_t offset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Offsets come from QUERYBUF as index*kOffsetStep (32 MiB): offset 2<<25 maps buffer 2. A
    // shorter length is accepted, a longer one or an offset off the grid fails with EINVAL.
    const std::int64_t index = offset / kOffsetStep;
    if (m_gone || offset % kOffsetStep != 0 || index < 0 || index >= static_cast<std::int64_t>(m_buffers.size()) ||
        length > m_buffers[static_cast<std::size_t>(index)].size()) {
        errno = m_gone ? ENODEV : EINVAL;
        return nullptr;
    }
    return m_buffers[static_cast<std::size_t>(index)].data();
}

int CV4l2VirtualDevice::Ioctl(unsigned long request, void* arg)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_gone)
        return Fail(ENODEV);
    // A null argument is refused before Dispatch, so the handlers never see one.
    if (!arg)
        return Fail(EFAULT);
    return Dispatch(request, arg);
}

const CV4l2VirtualDevice::Format* CV4l2VirtualDevice::FindFormat(std::uint32_t pixelFormat) const
{
    for (const auto& f : m_formats)
        if (f.pixelFormat == pixelFormat)
            return &f;
    return nullptr;
}

int CV4l2VirtualDevice::SetFormat(v4l2_format* vf, bool apply)
{
    if (m_formats.empty())
        return Fail(EINVAL);
    v4l2_pix_format& p = vf->fmt.pix;
    const Format* f = FindFormat(p.pixelformat);
    // An unknown pixel format falls back to the first one added, as V4L2 drivers adjust rather
    // than refuse.
    if (!f)
        f = &m_formats.front();
    p.pixelformat = f->pixelFormat;
    if (!f->sizes.empty()) {
        // The listed size closest in area.
        const auto* best = &f->sizes.front();
        long long bestDiff = -1;
        for (const auto& s : f->sizes) {
            // Area distance plus 1 unless exact: with 640x480 and 480x640 listed, a 480x640
            // request scores 0 and 1, so the exact size wins over the equal area.
            const long long diff =
                std::llabs(static_cast<long long>(s.width) * s.height - static_cast<long long>(p.width) * p.height) +
                (s.width == p.width && s.height == p.height ? 0 : 1);
            if (bestDiff < 0 || diff < bestDiff) {
                bestDiff = diff;
                best = &s;
            }
        }
        p.width = best->width;
        p.height = best->height;
    } else {
        p.width = Nearest(p.width, f->range.min_width, f->range.max_width, f->range.step_width);
        p.height = Nearest(p.height, f->range.min_height, f->range.max_height, f->range.step_height);
    }
    p.field = V4L2_FIELD_NONE;
    p.bytesperline = BytesPerLine(p.pixelformat, p.width);
    p.sizeimage = ImageBytes(p.pixelformat, p.width, p.height);
    // Padding widens only packed rows; YUYV at 640 wide with 64 bytes of padding gives
    // bytesperline 1344 and sizeimage 1344*480.
    if (p.bytesperline != 0 && p.pixelformat != V4L2_PIX_FMT_YUV420 && p.pixelformat != V4L2_PIX_FMT_YVU420) {
        p.bytesperline += m_rowPadding;
        p.sizeimage = p.bytesperline * p.height;
    }
    p.colorspace = V4L2_COLORSPACE_SMPTE170M;
    // TRY_FMT only writes the adjusted request back; S_FMT refuses once buffers exist, since they
    // were sized from the old sizeimage.
    if (apply) {
        if (m_streaming || !m_buffers.empty())
            return Fail(EBUSY);
        m_format = p;
    }
    return 0;
}

int CV4l2VirtualDevice::QueryControl(v4l2_queryctrl* q) const
{
    const Control* found = nullptr;
    // Enumeration returns the smallest id above the masked one, so order does not depend on
    // AddControl order; the flag alone starts at the lowest id.
    if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
        const std::uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (const auto& c : m_controls)
            if (c.id > after && (!found || c.id < found->id))
                found = &c;
    } else {
        // No break: with duplicate ids the last one is reported.
        for (const auto& c : m_controls)
            if (c.id == q->id)
                found = &c;
    }
    if (!found)
        return Fail(EINVAL);
    std::memset(q, 0, sizeof *q);
    q->id = found->id;
    q->type = found->type;
    CopyName(q->name, sizeof q->name, found->name);
    q->minimum = found->minimum;
    q->maximum = found->maximum;
    q->step = found->step;
    q->default_value = found->defaultValue;
    return 0;
}

CV4l2VirtualDevice::Control* CV4l2VirtualDevice::FindControl(std::uint32_t id)
{
    for (auto& c : m_controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

int CV4l2VirtualDevice::DequeueBuffer(v4l2_buffer* b)
{
    // Checked before the descriptor is read, so a call with nothing queued leaves the readiness
    // count alone.
    if (!m_streaming)
        return Fail(EINVAL);
    if (m_queued.empty())
        return Fail(EAGAIN);
    std::uint64_t ready = 0;
    // A non-blocking read that fails means no tick or signal yet, reported as EAGAIN as a real
    // driver does.
    if (::read(m_fd, &ready, sizeof ready) != static_cast<ssize_t>(sizeof ready))
        return Fail(EAGAIN);
    const int index = m_queued.front();
    auto& buffer = m_buffers[static_cast<std::size_t>(index)];
    std::uint32_t used = 0;
    if (!ProduceFrame(buffer.data(), buffer.size(), &used))
        return Fail(EAGAIN);
    // Popped only after ProduceFrame succeeds, so a failed fill leaves the buffer first in the
    // queue.
    m_queued.pop_front();
    std::memset(b, 0, sizeof *b);
    b->index = static_cast<std::uint32_t>(index);
    b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b->memory = V4L2_MEMORY_MMAP;
    b->bytesused = used;
    b->length = static_cast<std::uint32_t>(buffer.size());
    b->m.offset = static_cast<std::uint32_t>(index * kOffsetStep);
    // The sequence counts successful dequeues over the device's life; neither STREAMON nor REQBUFS
    // resets it.
    b->sequence = m_frameCount++;
    b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    b->timestamp.tv_sec = now.tv_sec;
    b->timestamp.tv_usec = now.tv_nsec / 1000;
    return 0;
}

int CV4l2VirtualDevice::Dispatch(unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        CopyName(cap->driver, sizeof cap->driver, "qv-virtual");
        CopyName(cap->card, sizeof cap->card, m_card);
        CopyName(cap->bus_info, sizeof cap->bus_info, "virtual");
        // With SetCaptureCapable(false) only metadata capture is advertised; V4L2_CAP_DEVICE_CAPS
        // says device_caps is filled.
        cap->device_caps = m_captureCapable ? (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) : V4L2_CAP_META_CAPTURE;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        if (!m_listsFormats || d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= m_formats.size())
            return Fail(EINVAL);
        const std::uint32_t index = d->index;
        std::memset(d, 0, sizeof *d);
        d->index = index;
        d->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        d->pixelformat = m_formats[index].pixelFormat;
        // Only MJPEG is flagged compressed.
        if (d->pixelformat == V4L2_PIX_FMT_MJPEG)
            d->flags = V4L2_FMT_FLAG_COMPRESSED;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        const Format* f = FindFormat(s->pixel_format);
        if (!f)
            return Fail(EINVAL);
        if (!f->sizes.empty()) {
            if (s->index >= f->sizes.size())
                return Fail(EINVAL);
            s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            s->discrete = f->sizes[s->index];
        } else {
            // A range is one entry at index 0; index 1 ends the caller's enumeration.
            if (s->index != 0)
                return Fail(EINVAL);
            s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            s->stepwise = f->range;
        }
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return Fail(EINVAL);
        f->fmt.pix = m_format;
        return 0;
    }
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return Fail(EINVAL);
        return SetFormat(f, request == VIDIOC_S_FMT);
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return Fail(EINVAL);
        // A zero numerator or denominator keeps the old rate; both calls report the rate in force,
        // which OnStreamOn gets at the next STREAMON.
        if (request == VIDIOC_S_PARM && p->parm.capture.timeperframe.numerator != 0 &&
            p->parm.capture.timeperframe.denominator != 0)
            m_timePerFrame = p->parm.capture.timeperframe;
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = m_timePerFrame;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->memory != V4L2_MEMORY_MMAP || r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return Fail(EINVAL);
        if (m_streaming)
            return Fail(EBUSY);
        // At most 8 buffers; a count of 0 frees them all. Reallocating drops the queue, and every
        // buffer takes the current sizeimage.
        const std::uint32_t count = std::min<std::uint32_t>(r->count, 8);
        m_buffers.assign(count, std::vector<std::uint8_t>(m_format.sizeimage));
        m_sequence.assign(count, 0);
        m_queued.clear();
        r->count = count;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= m_buffers.size() || b->memory != V4L2_MEMORY_MMAP)
            return Fail(EINVAL);
        if (request == VIDIOC_QBUF) {
            // Queuing an index twice fails with EINVAL, so each buffer is in the queue at most
            // once.
            if (std::find(m_queued.begin(), m_queued.end(), static_cast<int>(b->index)) != m_queued.end())
                return Fail(EINVAL);
            m_queued.push_back(static_cast<int>(b->index));
            return 0;
        }
        b->length = static_cast<std::uint32_t>(m_buffers[b->index].size());
        b->m.offset = static_cast<std::uint32_t>(b->index * kOffsetStep);
        return 0;
    }
    case VIDIOC_DQBUF: return DequeueBuffer(static_cast<v4l2_buffer*>(arg));
    case VIDIOC_STREAMON:
        if (m_buffers.empty())
            return Fail(EINVAL);
        // A repeated STREAMON does not call OnStreamOn again.
        if (!m_streaming)
            OnStreamOn(m_timePerFrame);
        m_streaming = true;
        return 0;
    case VIDIOC_STREAMOFF:
        if (m_streaming)
            OnStreamOff();
        m_streaming = false;
        // Queued buffers are dropped, so a caller must queue them again after the next STREAMON.
        m_queued.clear();
        return 0;
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        if (in->index >= m_inputs.size())
            return Fail(EINVAL);
        const std::uint32_t index = in->index;
        std::memset(in, 0, sizeof *in);
        in->index = index;
        CopyName(in->name, sizeof in->name, m_inputs[index].name);
        in->type = m_inputs[index].type;
        in->std = m_inputs[index].standards;
        return 0;
    }
    case VIDIOC_G_INPUT: *static_cast<int*>(arg) = m_input; return 0;
    case VIDIOC_S_INPUT: {
        const int index = *static_cast<int*>(arg);
        // Index 0 is accepted even when no inputs were added.
        if (index < 0 || index >= static_cast<int>(std::max<std::size_t>(m_inputs.size(), 1)))
            return Fail(EINVAL);
        m_input = index;
        return 0;
    }
    case VIDIOC_QUERYCTRL: return QueryControl(static_cast<v4l2_queryctrl*>(arg));
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        Control* control = FindControl(c->id);
        if (!control)
            return Fail(EINVAL);
        if (request == VIDIOC_G_CTRL) {
            c->value = control->value;
            return 0;
        }
        // Only the range is checked against the new value; out of it gives ERANGE and the value
        // stays.
        if (c->value < control->minimum || c->value > control->maximum)
            return Fail(ERANGE);
        control->value = c->value;
        return 0;
    }
    case VIDIOC_G_STD:
        // ENODATA marks a device without TV standards, as for a webcam.
        if (m_standards == 0)
            return Fail(ENODATA);
        *static_cast<v4l2_std_id*>(arg) = m_standard;
        return 0;
    case VIDIOC_S_STD: {
        if (m_standards == 0)
            return Fail(ENODATA);
        // Keeps only supported bits: with PAL and NTSC supported, asking for NTSC or SECAM stores
        // NTSC; no overlap gives EINVAL.
        const v4l2_std_id wanted = *static_cast<v4l2_std_id*>(arg) & m_standards;
        if (wanted == 0)
            return Fail(EINVAL);
        m_standard = wanted;
        return 0;
    }
    // ENOTTY for any other request, as the kernel answers unknown ioctls.
    default: return Fail(ENOTTY);
    }
}
