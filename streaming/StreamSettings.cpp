#include "streaming/StreamSettings.h"

#include <cstdint>

#include "common/TraceLog.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "streaming/StreamFormats.h"

namespace {

// One key, where its value lives and the values that make sense for it. The headroom
// must hold a piece's head; a sample buffer must hold the largest encoded sound frame
// (under 1 KB) behind the largest headroom and is a u16 in the piece layout; a piece with
// its message prefix must fit what receivers take; a rate or a divisor is never 0.
struct Key {
    const char* name;
    DWORD StreamSettings::*value;
    DWORD lowest;
    DWORD highest;
};

constexpr Key kKeys[] = {
    {"CapFrameNum", &StreamSettings::CapFrameNum, 1, 60},
    {"SendBufMaxSize", &StreamSettings::SendBufMaxSize, 1, 300},
    {"SendBufMinSize", &StreamSettings::SendBufMinSize, 0, 300},
    {"CapModMin", &StreamSettings::CapModMin, 1, 100},
    {"VideoSampleSize", &StreamSettings::VideoSampleSize, 2048, 0xFFFF},
    {"AudioSampleSize", &StreamSettings::AudioSampleSize, 2048, 0xFFFF},
    {"SendPackSize", &StreamSettings::SendPackSize, 400, static_cast<DWORD>(qvstream::kMaxSendPackSize)},
    {"BufOffset", &StreamSettings::BufOffset, static_cast<DWORD>(qvstream::kMinHeadroom), 1024},
    {"DropCount", &StreamSettings::DropCount, 0, 300},
    {"HeadSkip", &StreamSettings::HeadSkip, 0, 36000},
    {"TailSkip", &StreamSettings::TailSkip, 0, 36000},
    {"VideoDelay", &StreamSettings::VideoDelay, 0, 10000},
    {"VideoBitrate", &StreamSettings::VideoBitrate, 8000, 20000000},
    {"VideoKeyInter", &StreamSettings::VideoKeyInter, 1, 60},
    {"VideoQuality", &StreamSettings::VideoQuality, 1, 100},
    {"AudioQuality", &StreamSettings::AudioQuality, 1, 100},
    {"AudioBufSize", &StreamSettings::AudioBufSize, 2, 1000},
    {"AudioPlaySize", &StreamSettings::AudioPlaySize, 1, 100},
    {"VideoBufSize", &StreamSettings::VideoBufSize, 2, 1000},
    {"DecInternal", &StreamSettings::DecInternal, 1, 1000},
    {"DecPushInternal", &StreamSettings::DecPushInternal, 1, 60000},
    {"VideoBufferCut", &StreamSettings::VideoBufferCut, 2, 1000},
    {"RecKeyInternal", &StreamSettings::RecKeyInternal, 0, 600000},
    {"NetActiveTime", &StreamSettings::NetActiveTime, 1000, 600000},
};

// Decimal digits only, as an unsigned number; false for anything else or above 32 bits.
bool ParseUnsigned(const std::string& text, std::uint64_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value <= 0xFFFFFFFFu;
}

}  // namespace

StreamSettings StreamSettings::Read(const std::string& iniPath)
{
    StreamSettings s;
    for (const Key& key : kKeys) {
        DWORD& value = s.*key.value;
        const std::string text = qv::IniFile::GetString("QVStream", key.name, "", iniPath);
        if (text.empty())
            continue;  // missing: the default
        std::uint64_t read = 0;
        if (!ParseUnsigned(text, read)) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "QVStream setting %s=%s is not a number, the default %u is used\n",
                            key.name, text.c_str(), value);
        } else if (read < key.lowest || read > key.highest) {
            WriteTraceLevel(TRACE_LEVEL_ERROR, "QVStream setting %s=%s is outside %u to %u, the default %u is used\n",
                            key.name, text.c_str(), key.lowest, key.highest, value);
        } else {
            value = static_cast<DWORD>(read);
        }
    }
    return s;
}

StreamSettings& StreamConfig()
{
    // Read on first use, from whichever thread or entry point comes first: read later, it
    // would change values under threads that already run on them.
    static StreamSettings settings =
        StreamSettings::Read(qv::GetModuleDir(reinterpret_cast<const void*>(&StreamConfig)) + "Quvelan.ini");
    return settings;
}
