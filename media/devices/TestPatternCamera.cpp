/*
 * Serves a V4L2 device that paints the test pattern. The constructor offers four YUV layouts over
 * one size range. A timerfd armed at STREAMON paces frames, and each dequeue turns the current
 * V4L2 format into a compression code and draws into the queued buffer. The caption name lives in
 * one process-wide string under its own lock and is read on every frame.
 */
#include "media/devices/TestPatternCamera.h"

#include <sys/timerfd.h>

#include <mutex>

#include "media/devices/TestPattern.h"
#include "media/devices/V4l2Formats.h"
#include "media/devices/V4l2VirtualIo.h"

namespace {

std::mutex g_nameLock;
std::string g_memberName;  // g_nameLock

}  // namespace

CTestPatternCamera::CTestPatternCamera() : CV4l2VirtualDevice(kCardName)
{
    // The first call makes YUV420 the current format; SetFormat is asked for 0x0, which clamps to
    // 32x32.
    for (std::uint32_t f : {V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_YVU420, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY})
        AddFormatRange(f, 32, 32, 1920, 1088, 2, 2);
}

void CTestPatternCamera::SetMemberName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(g_nameLock);
    g_memberName = name;
}

std::string CTestPatternCamera::MemberName()
{
    std::lock_guard<std::mutex> lock(g_nameLock);
    return g_memberName;
}

int CTestPatternCamera::CreateHandle()
{
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

void CTestPatternCamera::OnStreamOn(const v4l2_fract& timePerFrame)
{
    // Nanoseconds per frame: 1/30 gives 33333333 ns (0 s, 33333333 ns); a zero denominator falls
    // back to 40 ms, 25 frames a second.
    const long long ns =
        timePerFrame.denominator ? 1000000000LL * timePerFrame.numerator / timePerFrame.denominator : 1000000000LL / 25;
    itimerspec timer{};
    timer.it_interval.tv_sec = ns / 1000000000LL;
    timer.it_interval.tv_nsec = ns % 1000000000LL;
    // The first expiry comes one period after STREAMON; a zero it_value would leave the timer
    // disarmed.
    timer.it_value = timer.it_interval;
    m_frameNumber = 0;
    // The descriptor belongs to the base; it made it through CreateHandle.
    ::timerfd_settime(Handle(), 0, &timer, nullptr);
}

void CTestPatternCamera::OnStreamOff()
{
    const itimerspec off{};
    ::timerfd_settime(Handle(), 0, &off, nullptr);
}

bool CTestPatternCamera::ProduceFrame(std::uint8_t* data, std::size_t capacity, std::uint32_t* bytesUsed)
{
    DWORD compression = 0;
    WORD bits = 0;
    if (!FromV4l2PixelFormat(m_format.pixelformat, &compression, &bits))
        return false;
    TestPatternInfo info;
    info.frameNumber = m_frameNumber;
    info.name = MemberName();
    info.wallTime = qv::DefaultClock().WallSeconds();
    const std::size_t n = TestPattern::Draw(compression, static_cast<int>(m_format.width),
                                            static_cast<int>(m_format.height), info, data, capacity);
    if (n == 0)
        return false;
    // Counted only after a successful draw, so the drawn number counts delivered frames, and one
    // timerfd read covers any ticks missed in between.
    ++m_frameNumber;
    *bytesUsed = static_cast<std::uint32_t>(n);
    return true;
}

CV4l2VirtualIo& TestPatternIo()
{
    static CV4l2VirtualIo* io = [] {
        auto* made = new CV4l2VirtualIo;
        made->AddDevice(CTestPatternCamera::kNode,
                        CV4l2VirtualIo::Factory([] { return std::make_shared<CTestPatternCamera>(); }));
        return made;
    }();
    return *io;
}
