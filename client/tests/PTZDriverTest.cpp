// The camera drivers: the bytes each protocol writes to its serial port for every camera
// command, the TAC answer check, the VC-C50i brackets, the port rules and the protocol
// table. A fake port stands in for COM1..COM4.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client/devices/PTZControl.h"
#include "client/devices/PTZSU301P.h"
#include "client/devices/PTZSU320.h"
#include "client/devices/PTZTac.h"
#include "client/devices/PTZV4L2.h"
#include "client/tests/DeviceTestSupport.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using devicetest::Bytes;
using devicetest::FakePort;
using devicetest::Hex;
using devicetest::PortLog;

// Builds the driver for one protocol table row and opens port 1. Every port the driver makes is a
// FakePort writing into log, so log must outlive the driver; each test declares its log before its
// driver, so the log is destroyed last. A null driver is returned unopened so that callers can
// assert on it.
std::unique_ptr<CPTZControl> MakeOpen(int row, PortLog& log)
{
    auto driver = CreatePTZControl(row, 0, [&log] { return std::make_unique<FakePort>(&log); });
    if (driver)
        driver->OpenPort(1);
    return driver;
}

// Maps a PTZ_* value to the driver method of the same name. Any other value, PTZ_STOP included,
// calls Stop, which returns nothing, and yields -1. This is why the frame test does not check the
// result of a stop.
int RunCommand(CPTZControl& driver, int command)
{
    switch (command) {
    case PTZ_LEFT: return driver.Left();
    case PTZ_RIGHT: return driver.Right();
    case PTZ_UP: return driver.Up();
    case PTZ_DOWN: return driver.Down();
    case PTZ_ZOOM_IN: return driver.ZoomIn();
    case PTZ_ZOOM_OUT: return driver.ZoomOut();
    default: driver.Stop(); return -1;
    }
}

// One command on one protocol table row, and the frames it must write, in order, as hex text.
struct FrameCase {
    int row;
    int command;
    std::vector<std::string> frames;
};

// Rows 0, 4, 5 and 6 are listed. Row 3 needs an answer from the camera and has its own test, and
// rows 1 and 2 drive a library rather than a port. On row 6 every movement writes three frames,
// and the first two are the same for every movement. A stop on a fresh row-6 driver writes only
// the one frame that also ends a stop after movements.
const FrameCase kFrames[] = {
    {0, PTZ_LEFT, {"81 01 06 01 09 10 01 03 FF"}},
    {0, PTZ_RIGHT, {"81 01 06 01 09 10 02 03 FF"}},
    {0, PTZ_UP, {"81 01 06 01 03 07 03 01 FF"}},
    {0, PTZ_DOWN, {"81 01 06 01 03 07 03 02 FF"}},
    {0, PTZ_ZOOM_IN, {"81 01 04 07 24 FF"}},
    {0, PTZ_ZOOM_OUT, {"81 01 04 07 34 FF"}},
    {0, PTZ_STOP, {"81 01 06 01 10 10 03 03 FF", "81 01 04 07 00 FF"}},
    {5, PTZ_LEFT, {"FF 01 00 04 20 00 25"}},
    {5, PTZ_RIGHT, {"FF 01 00 02 20 00 23"}},
    {5, PTZ_UP, {"FF 01 00 08 10 10 29"}},
    {5, PTZ_DOWN, {"FF 01 00 10 10 10 31"}},
    {5, PTZ_ZOOM_IN, {"FF 01 00 40 0A 0A 55"}},
    {5, PTZ_ZOOM_OUT, {"FF 01 00 20 0A 0A 35"}},
    {5, PTZ_STOP, {"FF 01 00 00 00 00 01", "FF 01 00 00 00 00 01"}},
    {4, PTZ_LEFT, {"FA 03 00 00 60 00 5D"}},
    {4, PTZ_RIGHT, {"FA 04 00 00 60 00 5E"}},
    {4, PTZ_UP, {"FA 01 00 00 60 00 5B"}},
    {4, PTZ_DOWN, {"FA 02 00 00 60 00 5C"}},
    {4, PTZ_ZOOM_IN, {"FA 0C 00 00 60 00 66"}},
    {4, PTZ_ZOOM_OUT, {"FA 0B 00 00 60 00 65"}},
    {4, PTZ_STOP, {"FA 01 00 00 00 00 7B"}},
    {6, PTZ_LEFT, {"FF 30 30 00 90 30 EF", "FF 30 30 00 A0 31 EF", "FF 30 30 00 53 32 EF"}},
    {6, PTZ_RIGHT, {"FF 30 30 00 90 30 EF", "FF 30 30 00 A0 31 EF", "FF 30 30 00 53 31 EF"}},
    {6, PTZ_UP, {"FF 30 30 00 90 30 EF", "FF 30 30 00 A0 31 EF", "FF 30 30 00 53 33 EF"}},
    {6, PTZ_DOWN, {"FF 30 30 00 90 30 EF", "FF 30 30 00 A0 31 EF", "FF 30 30 00 53 34 EF"}},
    {6, PTZ_ZOOM_IN, {"FF 30 30 00 90 30 EF", "FF 30 30 00 A0 31 EF", "FF 30 30 00 A2 32 EF"}},
    {6, PTZ_ZOOM_OUT, {"FF 30 30 00 90 30 EF", "FF 30 30 00 A0 31 EF", "FF 30 30 00 A2 31 EF"}},
    {6, PTZ_STOP, {"FF 30 30 00 90 31 EF"}},
};

}  // namespace

// Each case gets a fresh log and a fresh driver, so frames from an earlier case are never counted
// against a later one.
TEST(PTZDriver, EveryProtocolWritesItsFramesForEveryCommand)
{
    for (const FrameCase& c : kFrames) {
        PortLog log;
        auto driver = MakeOpen(c.row, log);
        ASSERT_NE(driver, nullptr);
        const int result = RunCommand(*driver, c.command);
        if (c.command != PTZ_STOP) {
            EXPECT_EQ(result, 1) << "row " << c.row << " command " << c.command;
        }
        // The count is asserted before the frames are compared one by one, so a short log is never
        // indexed past its end.
        ASSERT_EQ(log.frames.size(), c.frames.size()) << "row " << c.row << " command " << c.command;
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(log.frames[i], Hex(c.frames[i])) << "row " << c.row << " command " << c.command << " frame " << i;
    }
}

// Row 6 remembers which movements are running. Pan and tilt share one movement, and zoom is a
// separate one; Stop ends each running movement and then writes its closing frame.
TEST(PTZDriver, VCC50iBracketsMovementsAndStopEndsThem)
{
    PortLog log;
    auto driver = MakeOpen(6, log);
    ASSERT_EQ(driver->Left(), 1);
    // The refused Right writes nothing: the log still holds only the three frames written by Left.
    EXPECT_EQ(driver->Right(), 0) << "pan/tilt already moving";
    EXPECT_EQ(log.frames.size(), 3u);
    ASSERT_EQ(driver->ZoomIn(), 1) << "zoom is its own movement";
    // The log is cleared so that only Stop's frames are counted: one ending pan/tilt, one ending
    // zoom, then the closing frame.
    log.frames.clear();
    driver->Stop();
    ASSERT_EQ(log.frames.size(), 3u);
    EXPECT_EQ(log.frames[0], Hex("FF 30 30 00 53 30 EF"));
    EXPECT_EQ(log.frames[1], Hex("FF 30 30 00 A2 30 EF"));
    EXPECT_EQ(log.frames[2], Hex("FF 30 30 00 90 31 EF"));
    EXPECT_EQ(driver->Right(), 1) << "stopped: moves again";
}

TEST(PTZDriver, TacFramesCarryTheirChecksumAndNeedARightAnswer)
{
    // Left: "*", "0", "0", 36 03 (the command), "0", "0", 32 00 (the speed), then the
    // checksum 2A + 4 x 30 + 36 + 03 + 32 = 0x155 as "55".
    Bytes expectLeft{'*', '0', '0', 0x36, 0x03, '0', '0', 0x32, 0x00, 0, 0};
    // SetChecksum fills bytes 9 and 10 of an 11-byte frame from bytes 0 to 8. The driver's Left
    // frame must match this frame byte for byte.
    CPTZTac::SetChecksum(expectLeft.data());
    EXPECT_EQ(expectLeft[9], '5');
    EXPECT_EQ(expectLeft[10], '5');

    // Row 3 is TAC in the protocol table.
    PortLog log;
    auto driver = MakeOpen(3, log);
    ASSERT_NE(driver, nullptr);
    // No answer: refused.
    EXPECT_EQ(driver->Left(), 0);
    // The frame is written even though no answer comes back, so a refused command still adds its
    // frame to the log.
    ASSERT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(log.frames[0], expectLeft);
    // A right answer of 11 bytes: done.
    Bytes answer{'*', '1', '2', '3', '4', '5', '6', '7', '8', 0, 0};
    // The answer is given its checksum by the same function, so the driver's answer check is
    // expected to agree with SetChecksum.
    CPTZTac::SetChecksum(answer.data());
    log.input.assign(answer.begin(), answer.end());
    EXPECT_EQ(driver->Up(), 1);
    // Only bytes 0 to 8 are fixed here; the checksum bytes are taken from the log itself. Up puts
    // the 32 00 pair before the two '0' bytes, the reverse of Left.
    EXPECT_EQ(log.frames[1],
              (Bytes{'*', '0', '0', 0x36, 0x01, 0x32, 0x00, '0', '0', log.frames[1][9], log.frames[1][10]}));
    // A wrong checksum, or a short answer: refused.
    answer[10] ^= 1;
    // Flipping the low bit of the last checksum byte is enough to make the answer fail.
    log.input.assign(answer.begin(), answer.end());
    EXPECT_EQ(driver->ZoomIn(), 0);
    log.input.assign(answer.begin(), answer.begin() + 5);
    EXPECT_EQ(driver->ZoomOut(), 0);
    // More than 11 bytes: the first 11 are kept, no check.
    log.input.assign(13, 'x');
    // Thirteen 'x' bytes carry no valid checksum, yet Down is accepted.
    EXPECT_EQ(driver->Down(), 1);
    // The refused commands also wrote their frames: Left, Up, ZoomIn, ZoomOut, Down. Index 2 is
    // therefore ZoomIn's frame.
    const Bytes zoomIn = log.frames[2];
    EXPECT_EQ(zoomIn[3], 0x37);
    EXPECT_EQ(zoomIn[4], 0x35);
    EXPECT_EQ(zoomIn[5], 0x30);
    EXPECT_EQ(zoomIn[6], 0x32);
    // Stop's frame differs from the movement frames at byte 6.
    driver->Stop();
    EXPECT_EQ(log.frames.back()[6], 0x39);
}

TEST(PTZDriver, PortRules)
{
    PortLog log;
    auto driver = CreatePTZControl(5, 2, [&log] { return std::make_unique<FakePort>(&log); });
    ASSERT_NE(driver, nullptr);
    // The first open of port 2 logs "open 2". The second open of the same port returns 1 and logs
    // nothing, so the port is not reopened.
    EXPECT_EQ(driver->OpenPort(2), 1);
    EXPECT_EQ(driver->OpenPort(2), 1) << "the open port again";
    // Ports 0 and 5 lie outside COM1..COM4. They return 1 but add no event, so port 2 stays open.
    EXPECT_EQ(driver->OpenPort(0), 1);
    EXPECT_EQ(driver->OpenPort(5), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"open 2"}));
    // Changing to another valid port closes the old one before it opens the new one.
    EXPECT_EQ(driver->OpenPort(3), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"open 2", "close", "open 3"}));

    // A port that cannot be opened: the serial drivers go on without frames; TAC reports it.
    PortLog refused;
    // Every FakePort made with this log fails to open.
    refused.refuseOpen = true;
    auto pelco = CreatePTZControl(5, 0, [&refused] { return std::make_unique<FakePort>(&refused); });
    // Row 5 still reports success on open, and its later commands write nothing.
    EXPECT_EQ(pelco->OpenPort(1), 1);
    pelco->Left();
    EXPECT_TRUE(refused.frames.empty());
    auto tac = CreatePTZControl(3, 0, [&refused] { return std::make_unique<FakePort>(&refused); });
    // Row 3 reports the failed open as 0.
    EXPECT_EQ(tac->OpenPort(1), 0);

    // No port can be made: no driver.
    EXPECT_EQ(CreatePTZControl(0, 0, [] { return std::unique_ptr<ISerialPort>(); }), nullptr);
}

TEST(PTZDriver, ProtocolTable)
{
    EXPECT_EQ(GetPTZProtocolCount(), 7);
    const char* const names[] = {"SONY_EVI", "SU_320", "SU_301P", "TAC", "VIDEOTREC_PWT", "PELCO_D", "VC_C50i"};
    for (int i = 0; i < 7; ++i) {
        char buffer[32] = {};
        // On success the name is copied, terminator included, and its length is returned.
        EXPECT_EQ(GetPTZProtocolName(i, buffer, sizeof(buffer)), static_cast<int>(std::strlen(names[i])));
        EXPECT_STREQ(buffer, names[i]);
    }
    char small[8] = "keep";
    // The 13-character name does not fit in 8 bytes: the call returns 0 and leaves the buffer as
    // it was.
    EXPECT_EQ(GetPTZProtocolName(4, small, sizeof(small)), 0) << "VIDEOTREC_PWT does not fit";
    EXPECT_STREQ(small, "keep");
    char exact[9] = {};
    // Row 0's name has eight characters, so a size of 8 leaves no room for the terminator and the
    // call refuses.
    EXPECT_EQ(GetPTZProtocolName(0, exact, 8), 0) << "the name's length must be below the size";
    // Row 7 is one past the last row.
    EXPECT_EQ(GetPTZProtocolName(7, exact, sizeof(exact)), 0);
    EXPECT_EQ(CreatePTZControl(7, 0, [] { return std::unique_ptr<ISerialPort>(); }), nullptr);
}

TEST(PTZDriver, LibraryDriversWithoutTheirLibraryRefuseMovements)
{
    // The library path does not exist, so the driver binds nothing.
    CPTZSU320 su320("libQvNoSuchCameraLibrary.so");
    EXPECT_FALSE(su320.IsBound());
    EXPECT_EQ(su320.Left(), 0);
    // Zoom is reported as done without a library, unlike the movements.
    EXPECT_EQ(su320.ZoomIn(), 1) << "zoom is not offered and counts as done";
    EXPECT_EQ(su320.OpenPort(1), 1);
    CPTZSU301P su301("libQvNoSuchCameraLibrary.so");
    EXPECT_EQ(su301.Down(), 0);
    EXPECT_EQ(su301.ZoomOut(), 1);
    // The table makes them even though the maker's libraries are not installed here.
    EXPECT_NE(CreatePTZControl(1, 0, [] { return std::unique_ptr<ISerialPort>(); }), nullptr);
    // Rows 1 and 2 are made even when the factory gives no port, while row 0 yields null with the
    // same factory.
    EXPECT_NE(CreatePTZControl(2, 0, [] { return std::unique_ptr<ISerialPort>(); }), nullptr);
}

namespace {

// A camera's picture controls: remembers what was set and takes absolute values.
class FakeControls : public ICapturePropertySource {
public:
    std::vector<CaptureControl> GetControls() override { return controls; }
    // Every call is recorded, even one for an id that is not listed. Only the absolute pan, tilt
    // and zoom controls keep the written value, so the driver can read its current position back.
    // Returns 1 for a listed id and 0 otherwise.
    int SetControl(unsigned id, int value) override
    {
        sets.emplace_back(id, value);
        for (CaptureControl& c : controls)
            if (c.id == id) {
                if (id == V4L2_CID_PAN_ABSOLUTE || id == V4L2_CID_TILT_ABSOLUTE || id == V4L2_CID_ZOOM_ABSOLUTE)
                    c.value = value;
                return 1;
            }
        return 0;
    }
    bool IsAttached() override { return true; }
    std::vector<CaptureControl> controls;
    std::vector<std::pair<unsigned, int>> sets;
};

// Builds an integer control with an empty name, the given limits and step, and the current value
// given last.
CaptureControl Control(unsigned id, int minimum, int maximum, int step, int value = 0)
{
    return {id, "", V4L2_CTRL_TYPE_INTEGER, minimum, maximum, step, 0, value};
}

}  // namespace

TEST(PTZDriver, UvcCameraMovesThroughItsSpeedControlsUntilStop)
{
    auto source = std::make_shared<FakeControls>();
    source->controls = {Control(V4L2_CID_PAN_SPEED, -10, 10, 1), Control(V4L2_CID_TILT_SPEED, -10, 10, 1),
                        Control(V4L2_CID_ZOOM_CONTINUOUS, -7, 7, 1)};
    // Speed controls for pan, tilt and zoom are enough to steer.
    EXPECT_TRUE(CPTZV4L2::CanSteer(*source));
    CPTZV4L2 driver(source);
    EXPECT_EQ(driver.Left(), 1);
    EXPECT_EQ(driver.ZoomIn(), 1);
    driver.Stop();
    const std::vector<std::pair<unsigned, int>> expected{{V4L2_CID_PAN_SPEED, -5},
                                                         {V4L2_CID_ZOOM_CONTINUOUS, 5},
                                                         {V4L2_CID_PAN_SPEED, 0},
                                                         {V4L2_CID_ZOOM_CONTINUOUS, 0}};
    // Tilt was never moved, so Stop writes no zero to the tilt speed.
    EXPECT_EQ(source->sets, expected) << "only the moving axes are stopped";
    source->sets.clear();
    // Up writes a positive tilt speed and Down a negative one, mirroring Left's negative pan
    // speed.
    EXPECT_EQ(driver.Up(), 1);
    EXPECT_EQ(driver.Down(), 1);
    EXPECT_EQ(source->sets,
              (std::vector<std::pair<unsigned, int>>{{V4L2_CID_TILT_SPEED, 5}, {V4L2_CID_TILT_SPEED, -5}}));
}

TEST(PTZDriver, UvcCameraWithRelativeOrAbsoluteControlsStepsPerCommand)
{
    auto source = std::make_shared<FakeControls>();
    source->controls = {Control(V4L2_CID_PAN_RELATIVE, -36000, 36000, 3600),
                        Control(V4L2_CID_ZOOM_ABSOLUTE, 100, 500, 1, 100)};
    CPTZV4L2 driver(source);
    EXPECT_EQ(driver.Right(), 1);
    EXPECT_EQ(driver.Left(), 1);
    EXPECT_EQ(driver.ZoomIn(), 1);
    EXPECT_EQ(driver.ZoomOut(), 1);
    // The stored zoom value is back at the minimum of 100, so a further ZoomOut writes nothing and
    // returns 0.
    EXPECT_EQ(driver.ZoomOut(), 0) << "already at the widest";
    EXPECT_EQ(driver.Up(), 0) << "no tilt control";
    driver.Stop();
    const std::vector<std::pair<unsigned, int>> expected{{V4L2_CID_PAN_RELATIVE, 3600},
                                                         {V4L2_CID_PAN_RELATIVE, -3600},
                                                         {V4L2_CID_ZOOM_ABSOLUTE, 120},
                                                         {V4L2_CID_ZOOM_ABSOLUTE, 100}};
    // Pan moves by one step of 3600 each way, and zoom goes from 100 to 120 and back to 100. Stop
    // adds no writes, because relative and absolute moves do not keep running.
    EXPECT_EQ(source->sets, expected) << "steps need no stop";

    FakeControls plain;
    plain.controls = {Control(V4L2_CID_BRIGHTNESS, 0, 255, 1)};
    // A camera with only picture controls such as brightness cannot be steered.
    EXPECT_FALSE(CPTZV4L2::CanSteer(plain));
}

TEST(PTZDriver, SystemPortWritesTheFramesToTheSerialDevice)
{
    // A pseudo-terminal stands in for COM2: its other end reads what the driver writes.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    char dirTemplate[] = "/tmp/qvserial-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir(dirTemplate);
    // The link is named ttyS1 so that port 2 (COM2) finds it in the directory that
    // QV_SERIAL_DEVICE_DIR names.
    std::filesystem::create_symlink(name, dir / "ttyS1");
    ::setenv("QV_SERIAL_DEVICE_DIR", dir.c_str(), 1);

    // Row 5 through the system factory, which opens real serial devices instead of FakePorts.
    auto driver = SystemPTZFactory()(5, 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->OpenPort(2), 1);
    EXPECT_EQ(driver->Left(), 1);
    Bytes got;
    // Reads until all 7 bytes have arrived, because the write may come through in pieces. The loop
    // stops early on a 5-second poll timeout or a failed read.
    while (got.size() < 7) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        std::uint8_t buffer[16];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    // These are the same bytes as row 5's Left in kFrames.
    EXPECT_EQ(got, Hex("FF 01 00 04 20 00 25"));

    // The driver is destroyed first, so its port is closed before the pseudo-terminal and the
    // directory go away.
    driver.reset();
    ::unsetenv("QV_SERIAL_DEVICE_DIR");
    ::close(slave);
    ::close(master);
    std::filesystem::remove_all(dir);
}
