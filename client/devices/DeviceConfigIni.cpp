#include "client/devices/DeviceConfigIni.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/IniFile.h"

using qv::IniFile;

namespace {

constexpr const char* kAudio = "AudioConfig";
constexpr const char* kVideo = "VideoParam";
// Indexed by the kEncoder* values, so codec 2 reads the H264VBR key.
constexpr const char* kEncoderKeys[] = {"MPEG4VBR", "MPEG4CBR", "H264VBR", "H264CBR"};
constexpr std::size_t kLevelNameChars = 19;

std::string CameraSection(int camera)
{
    // Cameras are stored 1-based; for example, camera 0 reads the section VideoConfig-1.
    return "VideoConfig-" + std::to_string(camera + 1);
}

std::string LevelSection(int level)
{
    return "VideoLevel-" + std::to_string(level);
}

// Ini values land in bytes as the profile functions' ints did: cut to their low bits.
BYTE Byte(int value)
{
    // Values wrap modulo 256; for example, -1 becomes 255 and 300 becomes 44.
    return static_cast<BYTE>(value);
}

}  // namespace

CDeviceConfigIni::CDeviceConfigIni(std::string iniPath) : m_path(std::move(iniPath)) {}

void CDeviceConfigIni::LoadLevels()
{
    // LevelNum defaults to 1 and is held to 0..kMaxLevels; for example, 25 gives 20 and -3 gives
    // 0.
    const int count = std::min(std::max(IniFile::GetInt(kVideo, "LevelNum", 1, m_path), 0), kMaxLevels);
    m_levelNames.clear();
    // Entry 0 of the value table stays 0, the unlimited level.
    m_levelValues.fill(0);
    for (int level = 1; level <= count; ++level) {
        std::string name = IniFile::GetString(LevelSection(level), "LevelName", "", m_path, kLevelNameChars);
        // A level's value is the leading number of its name; for example, "512k" gives 512, and a
        // name with no leading digits gives 0.
        m_levelValues[static_cast<std::size_t>(level)] = static_cast<WORD>(std::atoi(name.c_str()));
        m_levelNames.push_back(std::move(name));
    }
}

ST_DEVICE_LIMITS CDeviceConfigIni::Limits(ST_DEVICE_LIMITS devices) const
{
    // The level count comes from the levels cached by LoadLevels, so those must be loaded first.
    devices.levelCount = LevelCount();
    return devices;
}

ST_DEVICE_CONFIG CDeviceConfigIni::Load(const ST_DEVICE_LIMITS& limits, BYTE useTcp)
{
    ST_DEVICE_CONFIG c;
    // Zeroing leaves the quality and bit-rate fields at 0 until LoadLevelValues fills them below.
    std::memset(&c, 0, sizeof(c));
    auto audio = [&](const char* key, int def) { return Byte(IniFile::GetInt(kAudio, key, def, m_path)); };
    c.bAudioCapture = audio("Capture", 0);
    c.bAudioPlayer = audio("Player", 0);
    c.bAudioFormat = audio("Formate", 0);
    c.bAudioFormatID = audio("FormateID", 6);
    c.bAutoVolume = audio("AutoVol", 1);
    c.bVAD = audio("VAD", 1);
    c.bHighLost = audio("HighLost", 0);
    c.bAEC = audio("AEC", 1);
    c.bANS = audio("ANS", 1);
    c.bAGC = audio("AGC", 0);
    c.bLocalPlay = audio("LocalPlay", 0);
    // FECLevel is kept outside the record and Save never writes it.
    m_fecLevel = IniFile::GetInt(kAudio, "FECLevel", 3, m_path);

    c.bVideoCount = Byte(std::max(IniFile::GetInt(kVideo, "VideoCount", 0, m_path), 0));
    c.bFirstSel = 0;
    c.bCapture = Byte(IniFile::GetInt(kVideo, "Capture", 0, m_path));
    // The caller's TCP setting is the default when the key is missing.
    c.bUseTCP = Byte(IniFile::GetInt(kVideo, "UseTCP", useTcp, m_path));
    LoadLevels();

    for (int i = 0; i < kMaxCameras; ++i) {
        const std::string section = CameraSection(i);
        auto get = [&](const char* key, int def) { return IniFile::GetInt(section, key, def, m_path); };
        ST_CAMERA_CONFIG& camera = c.camera[i];
        camera.bInput = Byte(get("Input", 0));
        camera.bSize = Byte(get("Size", 1));
        camera.bCodec = Byte(get("Codec", 0));
        camera.bEncodeMode = Byte(get("EncodeMode", 1));
        camera.bFrameRate = Byte(get("FrameRate", 15));
        camera.bKeyInterval = Byte(get("KeyInterval", 15));
        camera.bLevelSelect = Byte(get("LevelSelect", 1));
        camera.wMaxBitrate = static_cast<WORD>(get("MaxBitrate", 0));
        // The -1 defaults become 255 here and are then held to range by ClampDeviceConfig.
        camera.bCommPort = Byte(get("CommPort", -1));
        camera.bCameraType = Byte(get("CameraType", -1));
        camera.bNetStatus = Byte(get("NetStatus", 0));
    }
    // Clamping comes before the level lookup so that codec and level select name an existing key
    // and section.
    ClampDeviceConfig(c, Limits(limits));
    for (ST_CAMERA_CONFIG& camera : c.camera)
        LoadLevelValues(camera);
    return c;
}

void CDeviceConfigIni::Save(const ST_DEVICE_CONFIG& c) const
{
    auto put = [&](const std::string& section, const char* key, int value) {
        IniFile::WriteInt(section, key, value, m_path);
    };
    put(kAudio, "Capture", c.bAudioCapture);
    put(kAudio, "Player", c.bAudioPlayer);
    put(kAudio, "Formate", c.bAudioFormat);
    put(kAudio, "FormateID", c.bAudioFormatID);
    put(kAudio, "AutoVol", c.bAutoVolume);
    put(kAudio, "VAD", c.bVAD);
    put(kAudio, "HighLost", c.bHighLost);
    put(kAudio, "AEC", c.bAEC);
    put(kAudio, "ANS", c.bANS);
    put(kAudio, "AGC", c.bAGC);
    put(kAudio, "LocalPlay", c.bLocalPlay);
    put(kVideo, "VideoCount", c.bVideoCount);
    put(kVideo, "FirstSel", c.bFirstSel);
    put(kVideo, "Capture", c.bCapture);
    put(kVideo, "UseTCP", c.bUseTCP);
    // Only the first bVideoCount cameras are written; quality and bit-rate fields are never saved,
    // since Load derives them from the level sections.
    for (int i = 0; i < c.bVideoCount && i < kMaxCameras; ++i) {
        const std::string section = CameraSection(i);
        const ST_CAMERA_CONFIG& camera = c.camera[i];
        put(section, "Input", camera.bInput);
        put(section, "Size", camera.bSize);
        put(section, "Codec", camera.bCodec);
        put(section, "EncodeMode", camera.bEncodeMode);
        put(section, "FrameRate", camera.bFrameRate);
        put(section, "KeyInterval", camera.bKeyInterval);
        put(section, "LevelSelect", camera.bLevelSelect);
        put(section, "MaxBitrate", camera.wMaxBitrate);
        put(section, "CommPort", camera.bCommPort);
        put(section, "CameraType", camera.bCameraType);
        put(section, "NetStatus", camera.bNetStatus);
    }
}

void CDeviceConfigIni::LoadLevelValues(ST_CAMERA_CONFIG& camera) const
{
    // A codec above kEncoderH264Cbr falls back to the MPEG4VBR key.
    const char* key = kEncoderKeys[camera.bCodec <= kEncoderH264Cbr ? camera.bCodec : 0];
    const std::string text = IniFile::GetString(LevelSection(camera.bLevelSelect), key, "85,75,300,100", m_path);
    std::vector<int> parts;
    std::stringstream stream(text);
    // The text is split on commas; for example, the default "85,75,300,100" gives first quality
    // 85, second quality 75, first bit-rate 300 and second bit-rate 100.
    for (std::string part; std::getline(stream, part, ',');)
        parts.push_back(std::atoi(part.c_str()));
    // With fewer than four parts the camera's values are left as they were.
    if (parts.size() < 4)
        return;
    camera.bFirstQuality = Byte(parts[0]);
    camera.bSecondQuality = Byte(parts[1]);
    camera.wFirstBitRate = static_cast<WORD>(parts[2]);
    camera.wSecondBitRate = static_cast<WORD>(parts[3]);
}

WORD CDeviceConfigIni::LevelValue(int level) const
{
    // Level 0 and any level outside 0..LevelCount() give 0.
    return level >= 0 && level <= LevelCount() ? m_levelValues[static_cast<std::size_t>(level)] : 0;
}
