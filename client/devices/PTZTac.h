#pragma once
// TAC cameras: 11-byte ASCII frames ending in a two-digit hexadecimal checksum; the camera
// answers each frame with one of its own, which must carry a right checksum.

#include <array>

#include "client/devices/PTZSerialDriver.h"

class CPTZTac : public CPTZSerialDriver {
public:
    static constexpr std::size_t kFrameSize = 11;
    static constexpr int kAnswerWaitMs = 200;

    explicit CPTZTac(SerialPortMaker ports) : CPTZSerialDriver(std::move(ports)) {}
    int OpenPort(int commPort) override;
    int Left() override;
    int Right() override;
    int Up() override;
    int Down() override;
    int ZoomIn() override;
    int ZoomOut() override;
    void Stop() override;
    // Writes the checksum of bytes 0 to 8 into bytes 9 and 10.
    static void SetChecksum(std::uint8_t* frame);

private:
    // Byte 0 "*", bytes 1-8 "0", then the command's bytes at their offsets.
    int Command(std::uint8_t b3, std::uint8_t b4, int at, std::uint8_t first, std::uint8_t second);
    std::array<std::uint8_t, kFrameSize> m_frame{};
    std::array<std::uint8_t, kFrameSize> m_answer{};
    std::size_t m_answerSize = 0;
};
