/*
 * Declares in-memory implementations of the capture, media, view, driver and serial-port
 * interfaces. Their public fields fall into two groups: settings a test fills in before the code
 * under test runs, and logs it inspects afterwards. FakeMedia exposes its own FakeAudio and
 * FakeCameras through IDeviceMedia, so configuring media.Cam(i) or media.audio changes what the
 * code sees. RecordingDriver and FakePort write into a log the test owns, which must outlive them.
 */
#pragma once
// What the device-configuration tests share: a fake engine (cameras that accept the sizes
// a test gives them, an audio stream), a recording main window and a recording camera
// driver, all in memory. No widgets, no devices.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/devices/DeviceCapture.h"

namespace devicetest {

// One entry per StartCapture call, with the eleven arguments in parameter order, so a test can
// check each one.
struct StartCall {
    int device, encoder, encodeMode, frameRate, secondQuality, secondBitRate, firstQuality, firstBitRate, maxBitRate,
        width, height;
};

class FakeCamera : public ICaptureCamera {
public:
    // Sizes the camera starts with; empty: any.
    std::vector<std::pair<int, int>> accepts;
    // Refuses every start, whatever accepts holds.
    bool failAll = false;
    // Names reported by GetInputCount and GetInputName; the default is a single input.
    std::vector<std::string> inputNames{"Camera"};
    // Sizes reported by GetSizeCount and GetSize, in this order.
    std::vector<std::pair<int, int>> sizes{{176, 144}, {320, 240}, {352, 288}};

    // The call logs: each start, each selected input, each encode mode and each width type, in
    // call order.
    std::vector<StartCall> starts;
    std::vector<int> inputs;
    // Each entry is {fec, k, m}, with fec stored as an int.
    std::vector<std::vector<int>> encodeModes;
    std::vector<int> widths;
    // StopCapture and ShowPropertyPage calls are counted; pageOwner keeps the last owner passed.
    int stops = 0;
    int pages = 0;
    void* pageOwner = nullptr;

    BOOL StartCapture(int device, int encoder, int encodeMode, int frameRate, int secondQuality, int secondBitRate,
                      int firstQuality, int firstBitRate, int maxBitRate, int width, int height) override;
    void StopCapture() override { ++stops; }
    void SelectInput(int input) override { inputs.push_back(input); }
    int GetInputCount() override { return static_cast<int>(inputNames.size()); }
    int GetInputName(int index, char* buffer, int size) override;
    int GetSizeCount() override { return static_cast<int>(sizes.size()); }
    int GetSize(int index, int size[2]) override;
    void SetEncodeMode(BOOL fec, int k, int m) override { encodeModes.push_back({fec, k, m}); }
    void SetVideoWidth(BYTE sizeType) override { widths.push_back(sizeType); }
    // Counts the opening and always reports 1.
    int ShowPropertyPage(void* owner) override
    {
        ++pages;
        pageOwner = owner;
        return 1;
    }
};

class FakeAudio : public ICaptureAudio {
public:
    // Return values of StartCapture and StartPlay; the call is logged in calls either way.
    bool captureWorks = true;
    bool playWorks = true;
    std::vector<std::string> calls;  // "capture 0", "play 1", "stop capture", ...
    // One (id, value) pair per SetParam call; value is dereferenced, so it must not be null.
    std::vector<std::pair<DWORD, int>> params;

    BOOL StartCapture(int device) override;
    void StopCapture() override { calls.push_back("stop capture"); }
    BOOL StartPlay(int device) override;
    void StopPlay() override { calls.push_back("stop play"); }
    BOOL SetParam(DWORD id, int* value) override
    {
        params.emplace_back(id, *value);
        return TRUE;
    }
};

class FakeMedia : public IDeviceMedia {
public:
    explicit FakeMedia(int cameras = 1);
    // DeviceLists returns a copy of this, so changes after a call do not reach copies already
    // handed out.
    ST_DEVICE_LIMITS lists;
    // When false, Audio() returns nullptr, standing for an engine without an audio stream.
    bool withAudio = true;
    FakeAudio audio;
    std::vector<std::unique_ptr<FakeCamera>> cameras;  // null entries: no media control
    // One (camera, relay) pair per SetTcpRelay call.
    std::vector<std::pair<int, BOOL>> relays;

    ST_DEVICE_NAMES names;
    ST_DEVICE_LIMITS DeviceLists() override { return lists; }
    ST_DEVICE_NAMES DeviceNames() override { return names; }
    bool HasControl(int camera) override;
    ICaptureAudio* Audio() override { return withAudio ? &audio : nullptr; }
    ICaptureCamera* Camera(int camera) override;
    void SetTcpRelay(int camera, BOOL relay) override { relays.emplace_back(camera, relay); }
    // Dereferences without checks; use it only for an index whose entry is non-null.
    FakeCamera& Cam(int camera) { return *cameras[static_cast<std::size_t>(camera)]; }
};

class RecordingView : public IDeviceView {
public:
    // Each SetLocalDevices call's six arguments, in parameter order.
    std::vector<std::vector<int>> devices;
    std::vector<WORD> failures;
    int noCameraNotices = 0;

    void SetLocalDevices(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE videoIndex, BYTE audioCount,
                         BYTE audioIndex) override
    {
        devices.push_back({videoMask, audio, videoCount, videoIndex, audioCount, audioIndex});
    }
    void ReportVideoFailure(WORD mediaId) override { failures.push_back(mediaId); }
    void ShowNoCameraLeft() override { ++noCameraNotices; }
};

class RecordingDriver : public CPTZControl {
public:
    // log must outlive the driver; the destructor appends "destroyed" so a test can tell when the
    // driver was released.
    explicit RecordingDriver(std::vector<std::string>* log) : m_log(log) {}
    ~RecordingDriver() override { m_log->push_back("destroyed"); }
    int OpenPort(int port) override { return Note("port " + std::to_string(port)); }
    int Left() override { return Note("left"); }
    int Right() override { return Note("right"); }
    int Up() override { return Note("up"); }
    int Down() override { return Note("down"); }
    int ZoomIn() override { return Note("zoom in"); }
    int ZoomOut() override { return Note("zoom out"); }
    void Stop() override { Note("stop"); }

private:
    // Every command is logged by name and reports 1.
    int Note(const std::string& what)
    {
        m_log->push_back(what);
        return 1;
    }
    std::vector<std::string>* m_log;
};

// A serial port in memory standing in for COM1..COM4: the frames written to it, its
// opens and closes, and the bytes the camera answers.
using Bytes = std::vector<std::uint8_t>;

// Shared between the test and the FakePort; it outlives the port so its logs can be checked after
// the port is gone.
struct PortLog {
    std::vector<Bytes> frames;
    std::vector<std::string> events;
    std::deque<std::uint8_t> input;  // what the camera answers
    // Makes Open fail and leave the port closed, though the open is still logged.
    bool refuseOpen = false;
};

class FakePort : public ISerialPort {
public:
    explicit FakePort(PortLog* log) : m_log(log) {}
    bool Open(int port) override
    {
        m_log->events.push_back("open " + std::to_string(port));
        m_open = !m_log->refuseOpen;
        return m_open;
    }
    void Close() override
    {
        m_log->events.push_back("close");
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    bool Write(const std::uint8_t* data, std::size_t size) override
    {
        // Each Write becomes one frame and always succeeds.
        m_log->frames.emplace_back(data, data + size);
        return true;
    }
    // Ignores both arguments and reports how many bytes are queued, so it never waits.
    std::size_t WaitForInput(std::size_t, int) override { return m_log->input.size(); }
    std::size_t Read(std::uint8_t* data, std::size_t size) override;

private:
    PortLog* m_log;
    bool m_open = false;
};

// "FF 01 00" -> the bytes.
Bytes Hex(const std::string& text);

// Writes an ini file from section -> key -> value lines.
void WriteIni(const std::string& path, const std::string& text);

}  // namespace devicetest
