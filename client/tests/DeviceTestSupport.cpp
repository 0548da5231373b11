/*
 * Implements the scripted fakes the device tests use. Each fake answers from public fields a test
 * sets beforehand and records every call in public vectors the test reads afterwards. FakeMedia
 * owns one FakeCamera per requested camera and hands them out through the media interface.
 * FakePort drains the bytes queued in a PortLog that the test owns. Hex and WriteIni turn short
 * strings into port bytes and ini files.
 */
#include "client/tests/DeviceTestSupport.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace devicetest {

BOOL FakeCamera::StartCapture(int device, int encoder, int encodeMode, int frameRate, int secondQuality,
                              int secondBitRate, int firstQuality, int firstBitRate, int maxBitRate, int width,
                              int height)
{
    // The call is logged before the outcome is decided, so refused starts still show up in starts.
    starts.push_back(StartCall{device, encoder, encodeMode, frameRate, secondQuality, secondBitRate, firstQuality,
                               firstBitRate, maxBitRate, width, height});
    if (failAll)
        return FALSE;
    // With accepts empty, any size starts; otherwise only an exact (width, height) pair in the
    // list does, e.g. accepts {{320,240}} refuses 176 x 144.
    return accepts.empty() || std::find(accepts.begin(), accepts.end(), std::make_pair(width, height)) != accepts.end();
}

int FakeCamera::GetInputName(int index, char* buffer, int size)
{
    if (index < 0 || index >= static_cast<int>(inputNames.size()) || size <= 0)
        return 0;
    const std::string& name = inputNames[static_cast<std::size_t>(index)];
    // Copies at most size-1 characters so the NUL always fits: "Camera" with size 4 writes "Cam"
    // and returns 3.
    const int length = std::min(static_cast<int>(name.size()), size - 1);
    std::memcpy(buffer, name.data(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length;
}

int FakeCamera::GetSize(int index, int size[2])
{
    // Out-of-range indexes return -1 and leave size untouched; a hit returns the index itself.
    if (index < 0 || index >= static_cast<int>(sizes.size()))
        return -1;
    size[0] = sizes[static_cast<std::size_t>(index)].first;
    size[1] = sizes[static_cast<std::size_t>(index)].second;
    return index;
}

BOOL FakeAudio::StartCapture(int device)
{
    calls.push_back("capture " + std::to_string(device));
    return captureWorks;
}

BOOL FakeAudio::StartPlay(int device)
{
    calls.push_back("play " + std::to_string(device));
    return playWorks;
}

FakeMedia::FakeMedia(int count)
{
    // The audio list counts are fixed; only the video count follows the constructor argument.
    lists.audioCaptureCount = 2;
    lists.audioPlayCount = 2;
    lists.audioFormatCount = 3;
    lists.videoDeviceCount = count;
    for (int i = 0; i < count; ++i) {
        cameras.push_back(std::make_unique<FakeCamera>());
        names.videoDevices.push_back("Camera " + std::to_string(i + 1));
    }
}

bool FakeMedia::HasControl(int camera)
{
    // Needs both an in-range index and a non-null entry, so a test can null a camera's slot to
    // stand for a camera without media control.
    return camera >= 0 && camera < static_cast<int>(cameras.size()) && cameras[static_cast<std::size_t>(camera)];
}

ICaptureCamera* FakeMedia::Camera(int camera)
{
    return HasControl(camera) ? cameras[static_cast<std::size_t>(camera)].get() : nullptr;
}

void WriteIni(const std::string& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
}

std::size_t FakePort::Read(std::uint8_t* data, std::size_t size)
{
    std::size_t n = 0;
    // Takes at most size bytes and fewer when the queue runs out; an empty queue returns 0.
    while (n < size && !m_log->input.empty()) {
        data[n++] = m_log->input.front();
        m_log->input.pop_front();
    }
    return n;
}

Bytes Hex(const std::string& text)
{
    Bytes out;
    // Steps three characters per byte (two hex digits and a separator), so "FF 01 00" gives 0xFF,
    // 0x01, 0x00; stoi throws on a pair that is not hex.
    for (std::size_t i = 0; i < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace devicetest
