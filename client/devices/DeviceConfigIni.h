#pragma once
// The device configuration in the program's own ini file: sections AudioConfig,
// VideoParam, VideoConfig-<n> and the bit-rate levels VideoLevel-<n>. Reads every key with
// its default and holds it to its range; writes the keys back as decimal texts. Keeps the
// level names, the level value table and the audio FEC level that sit beside the record.
// Not thread-safe: the device dialog's thread only.

#include <array>
#include <string>
#include <vector>

#include "client/devices/DeviceRules.h"

class CDeviceConfigIni {
public:
    explicit CDeviceConfigIni(std::string iniPath);

    // The whole configuration, with the derived values of every camera. `limits` gives the
    // device counts (its level count is the ini's); useTcp is the program's current setting,
    // the default of UseTCP.
    ST_DEVICE_CONFIG Load(const ST_DEVICE_LIMITS& limits, BYTE useTcp);
    // Every key of the record, cameras 1..bVideoCount; the derived values are not written.
    void Save(const ST_DEVICE_CONFIG& config) const;
    // The four derived values of a camera from its level's section under its encoder's key.
    void LoadLevelValues(ST_CAMERA_CONFIG& camera) const;

    // The limits with the ini's level count filled in.
    ST_DEVICE_LIMITS Limits(ST_DEVICE_LIMITS devices) const;
    int LevelCount() const { return static_cast<int>(m_levelNames.size()); }
    const std::vector<std::string>& LevelNames() const { return m_levelNames; }
    // The level value (kbit/s) of a maximum bit-rate level; 0 (unlimited) for 0 and for a
    // level outside the table.
    WORD LevelValue(int level) const;
    int FecLevel() const { return m_fecLevel; }
    const std::string& Path() const { return m_path; }

private:
    void LoadLevels();

    std::string m_path;
    std::vector<std::string> m_levelNames;
    std::array<WORD, kMaxLevels + 1> m_levelValues{};
    int m_fecLevel = 3;
};
