#pragma once
// A video device that lives in the process and answers the V4L2 calls the capture code
// makes: capabilities, formats and frame sizes, frame rate, mmap streaming buffers,
// inputs, controls and TV standards. Subclasses produce the frames: the test-pattern
// camera draws them, a test's fake device hands over what the test gave it.
//
// Its descriptor is a real file descriptor (an eventfd unless a subclass makes another),
// readable when a frame can be dequeued; after Unplug every call fails with ENODEV and the
// descriptor turns readable so that a waiting capture thread wakes. Thread-safe: one lock
// (m_lock) guards all state; ProduceFrame runs with it held.

#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CV4l2VirtualDevice {
public:
    struct Format {
        std::uint32_t pixelFormat = 0;
        std::vector<v4l2_frmsize_discrete> sizes;  // discrete sizes, or
        v4l2_frmsize_stepwise range{};             // a range when sizes is empty
    };
    struct Input {
        std::string name;
        std::uint32_t type = V4L2_INPUT_TYPE_CAMERA;
        v4l2_std_id standards = 0;
    };
    struct Control {
        std::uint32_t id = 0;
        std::string name;
        std::int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0, value = 0;
        std::uint32_t type = V4L2_CTRL_TYPE_INTEGER;
    };

    explicit CV4l2VirtualDevice(std::string card);
    virtual ~CV4l2VirtualDevice();
    CV4l2VirtualDevice(const CV4l2VirtualDevice&) = delete;
    CV4l2VirtualDevice& operator=(const CV4l2VirtualDevice&) = delete;

    // Set-up, before the device is opened.
    void AddFormat(std::uint32_t pixelFormat, std::vector<v4l2_frmsize_discrete> sizes);
    void AddFormatRange(std::uint32_t pixelFormat, int minW, int minH, int maxW, int maxH, int stepX, int stepY);
    void SetListsFormats(bool lists) { m_listsFormats = lists; }  // false: VIDIOC_ENUM_FMT fails
    void SetCaptureCapable(bool capable) { m_captureCapable = capable; }
    // Extra bytes at the end of every row of packed formats, as some drivers have.
    void SetRowPadding(std::uint32_t bytes) { m_rowPadding = bytes; }
    void AddInput(Input input);
    void AddControl(Control control);
    void SetStandards(v4l2_std_id supported, v4l2_std_id current);

    // What the device file layer calls.
    int OpenHandle();  // the descriptor, or -1 with errno
    void CloseHandle();
    int Ioctl(unsigned long request, void* arg);
    void* Map(std::size_t length, std::int64_t offset);

    // The device goes away: every call fails with ENODEV from now on.
    void Unplug();
    bool Gone() const;
    bool IsOpen() const;
    const std::string& Card() const { return m_card; }

    // What the capture code left the device with.
    v4l2_pix_format CurrentFormat() const;
    v4l2_fract TimePerFrame() const;
    bool Streaming() const;
    int CurrentInput() const;
    v4l2_std_id CurrentStandard() const;
    std::int32_t ControlValue(std::uint32_t id) const;
    int FramesDequeued() const;

protected:
    // Makes the descriptor; the default is a non-blocking semaphore eventfd.
    virtual int CreateHandle();
    // Called when streaming starts or stops, with the lock held.
    virtual void OnStreamOn(const v4l2_fract& /*timePerFrame*/) {}
    virtual void OnStreamOff() {}
    // Fills a buffer for a dequeue, with the lock held; false: no frame ready.
    virtual bool ProduceFrame(std::uint8_t* data, std::size_t capacity, std::uint32_t* bytesUsed) = 0;
    // Makes the descriptor readable once more (a frame is ready, or the device went).
    void SignalHandle();
    int Handle() const { return m_fd; }  // with m_lock held

    mutable std::mutex m_lock;
    v4l2_pix_format m_format{};  // m_lock

private:
    static constexpr std::int64_t kOffsetStep = std::int64_t{1} << 25;

    int Dispatch(unsigned long request, void* arg);
    int SetFormat(v4l2_format* f, bool apply);
    const Format* FindFormat(std::uint32_t pixelFormat) const;
    int QueryControl(v4l2_queryctrl* q) const;
    Control* FindControl(std::uint32_t id);
    int DequeueBuffer(v4l2_buffer* b);

    const std::string m_card;
    bool m_listsFormats = true;
    bool m_captureCapable = true;
    std::uint32_t m_rowPadding = 0;
    std::vector<Format> m_formats;
    std::vector<Input> m_inputs;
    std::vector<Control> m_controls;
    v4l2_std_id m_standards = 0;
    // State below: m_lock.
    int m_fd = -1;
    bool m_gone = false;
    v4l2_fract m_timePerFrame{1, 30};
    v4l2_std_id m_standard = 0;
    int m_input = 0;
    bool m_streaming = false;
    std::vector<std::vector<std::uint8_t>> m_buffers;
    std::vector<std::uint32_t> m_sequence;
    std::deque<int> m_queued;
    std::uint32_t m_frameCount = 0;
};
