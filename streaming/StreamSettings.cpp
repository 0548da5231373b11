#include "streaming/StreamSettings.h"

#include <algorithm>

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "streaming/StreamFormats.h"

StreamSettings StreamSettings::Read(const std::string& iniPath)
{
    StreamSettings s;
    auto get = [&iniPath](const char* key, DWORD& value) {
        value = static_cast<DWORD>(qv::IniFile::GetInt("QVStream", key, static_cast<int>(value), iniPath));
    };
    get("CapFrameNum", s.CapFrameNum);
    get("SendBufMaxSize", s.SendBufMaxSize);
    get("SendBufMinSize", s.SendBufMinSize);
    get("CapModMin", s.CapModMin);
    get("VideoSampleSize", s.VideoSampleSize);
    get("AudioSampleSize", s.AudioSampleSize);
    get("SendPackSize", s.SendPackSize);
    get("BufOffset", s.BufOffset);
    get("DropCount", s.DropCount);
    get("HeadSkip", s.HeadSkip);
    get("TailSkip", s.TailSkip);
    get("VideoDelay", s.VideoDelay);
    get("VideoBitrate", s.VideoBitrate);
    get("VideoKeyInter", s.VideoKeyInter);
    get("VideoQuality", s.VideoQuality);
    get("AudioQuality", s.AudioQuality);
    get("AudioBufSize", s.AudioBufSize);
    get("AudioPlaySize", s.AudioPlaySize);
    get("VideoBufSize", s.VideoBufSize);
    get("DecInternal", s.DecInternal);
    get("DecPushInternal", s.DecPushInternal);
    get("VideoBufferCut", s.VideoBufferCut);
    get("RecKeyInternal", s.RecKeyInternal);
    get("NetActiveTime", s.NetActiveTime);
    // The pieces need their heads in front of a frame, a piece number may not come round
    // to 0 within one frame, a piece with its message prefix must fit what receivers take,
    // and a frame's length is a u16.
    s.BufOffset = std::clamp<DWORD>(s.BufOffset, qvstream::kMinHeadroom, 4096);
    s.SendPackSize = std::clamp<DWORD>(s.SendPackSize, 400, qvstream::kMaxSendPackSize);
    s.VideoSampleSize = std::clamp<DWORD>(s.VideoSampleSize, s.BufOffset + 64, 0xFFFF);
    s.AudioSampleSize = std::clamp<DWORD>(s.AudioSampleSize, s.BufOffset + 64, 0xFFFF);
    s.CapFrameNum = std::max<DWORD>(s.CapFrameNum, 1);
    s.CapModMin = std::max<DWORD>(s.CapModMin, 1);
    s.DecInternal = std::max<DWORD>(s.DecInternal, 1);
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
