#pragma once
// The device configuration of one member: audio devices and switches, and per camera the
// capture, encoding, bit-rate and camera-control settings. Kept in the program's ini file
// and carried whole (87 bytes, packed, little-endian) as the body of TD_SET_PARAM and at the
// start of TD_RESP_PARAM.

#include <bit>
#include <cstddef>

#include "platform/WinTypes.h"

static_assert(std::endian::native == std::endian::little, "the record is copied as it lies in memory");

constexpr int kMaxCameras = 4;
// Bit-rate levels 1..kMaxLevels; level 0 of the value table is "unlimited".
constexpr int kMaxLevels = 20;

// Encoders of a camera (camera byte 2).
enum : BYTE { kEncoderMpeg4Vbr = 0, kEncoderMpeg4Cbr = 1, kEncoderH264Vbr = 2, kEncoderH264Cbr = 3 };
// Network condition of a camera (camera byte 17).
enum : BYTE { kNetNone = 0, kNetLittleLoss = 1, kNetSomeLoss = 2, kNetMuchLoss = 3 };
// Selected camera: none.
constexpr BYTE kNoCamera = 255;
// Capture input: none.
constexpr BYTE kNoInput = 255;

#pragma pack(push, 1)
struct ST_CAMERA_CONFIG {
    BYTE bInput;  // capture input index, kNoInput = none
    BYTE bSize;   // picture size index
    BYTE bCodec;  // kEncoder*
    BYTE bEncodeMode;
    BYTE bFrameRate;      // 1..50
    BYTE bKeyInterval;    // 1..255
    BYTE bLevelSelect;    // bit-rate level, 1-based
    WORD wSecondBitRate;  // kbit/s, from the level's section
    BYTE bSecondQuality;
    WORD wFirstBitRate;  // kbit/s
    BYTE bFirstQuality;
    WORD wMaxBitrate;  // maximum bit-rate level, 0 = unlimited
    BYTE bCommPort;    // 0 none, 1..4 = COM1..COM4
    BYTE bCameraType;  // 0 none, n = camera protocol n-1
    BYTE bNetStatus;   // kNet*
};

struct ST_DEVICE_CONFIG {
    BYTE bAudioCapture;
    BYTE bAudioPlayer;
    BYTE bAudioFormat;    // index in the format list
    BYTE bAudioFormatID;  // codec id of that format
    BYTE bAutoVolume;
    BYTE bVAD;
    BYTE bHighLost;  // resist higher packet loss
    BYTE bAEC;
    BYTE bANS;
    BYTE bAGC;
    BYTE bLocalPlay;
    BYTE bVideoCount;  // number of cameras
    BYTE bFirstSel;    // always 0
    BYTE bCapture;     // selected camera 0..3, kNoCamera = none
    BYTE bUseTCP;
    ST_CAMERA_CONFIG camera[kMaxCameras];
};
#pragma pack(pop)

static_assert(sizeof(ST_CAMERA_CONFIG) == 18);
static_assert(offsetof(ST_CAMERA_CONFIG, wSecondBitRate) == 7);
static_assert(offsetof(ST_CAMERA_CONFIG, bSecondQuality) == 9);
static_assert(offsetof(ST_CAMERA_CONFIG, wFirstBitRate) == 10);
static_assert(offsetof(ST_CAMERA_CONFIG, bFirstQuality) == 12);
static_assert(offsetof(ST_CAMERA_CONFIG, wMaxBitrate) == 13);
static_assert(offsetof(ST_CAMERA_CONFIG, bCommPort) == 15);
static_assert(offsetof(ST_CAMERA_CONFIG, bNetStatus) == 17);
static_assert(sizeof(ST_DEVICE_CONFIG) == 87);
static_assert(offsetof(ST_DEVICE_CONFIG, bVideoCount) == 11);
static_assert(offsetof(ST_DEVICE_CONFIG, bCapture) == 13);
static_assert(offsetof(ST_DEVICE_CONFIG, bUseTCP) == 14);
static_assert(offsetof(ST_DEVICE_CONFIG, camera) == 15);
