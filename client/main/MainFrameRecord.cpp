// QMainFrame: conference recording. The recorder is held exactly while a recording runs;
// the media controls, the screen recorder and the media share write into it from their
// own threads and are detached before it is closed.

#include "client/main/MainFrame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "client/panels/ClientSettings.h"
#include "client/panels/ConfEvent.h"
#include "client/main/MainFrameShared.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/DlgMediaShare.h"
#include "common/PathExist.h"
#include "common/TraceLog.h"
#include "common/ui/WindowMessageEvent.h"
#include "media/control/IConfMediaControl.h"
#include "media/control/QVMedia.h"
#include "outside/recfile/RecFormat.h"
#include "outside/screen/QV_Screen.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

using namespace mainframe;

namespace {

// The version of the layout records that follow the header: 1,248-byte records.
constexpr std::uint32_t kRecStateVersion = 6;

struct RecStream {
    REC_STREAM_TYPE type;
    const char* name;
};

const RecStream kRecStreams[] = {
    {REC_STREAM_AUDIO, "音频流"},   {REC_STREAM_VIDEO, "视频流"},
    {REC_STREAM_DATA, "数据流"},    {REC_STREAM_COMMAND, "命令流"},
    {REC_STREAM_MEDIA, "媒体流"},   {REC_STREAM_CHAT, "聊天流"},
};

// The room name as one file-name component: what cannot stand in a file name on the
// desktops recordings are carried to becomes "_".
std::string RecordFileStem(const std::string& roomName)
{
    std::string stem = roomName;
    for (char& c : stem)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr)
            c = '_';
    return stem;
}

std::array<BYTE, kRecHeaderSize> RecordHeader(const ST_CONFERENCE_INFO* info)
{
    std::array<BYTE, kRecHeaderSize> header{};
    std::memcpy(header.data(), &kRecStateVersion, 4);
    if (info) {
        std::memcpy(header.data() + 260, &info->dwConfeID, 4);
        const std::size_t length = strnlen(info->szConfName, sizeof(info->szConfName) - 1);
        std::memcpy(header.data() + 264, info->szConfName, length);
    }
    return header;
}

std::array<BYTE, kRecStreamSize> RecordStream(const RecStream& stream)
{
    std::array<BYTE, kRecStreamSize> block{};
    std::memcpy(block.data(), &stream.type, 2);
    const std::string name = qv::Utf8ToGbk(stream.name);
    std::memcpy(block.data() + 2, name.data(), std::min(name.size(), kRecStreamSize - 3));
    return block;
}


}  // namespace

std::string QMainFrame::MakeRecordFilePath()
{
    const std::time_t now = qv::DefaultClock().WallSeconds();
    std::tm local{};
    localtime_r(&now, &local);
    const std::string room =
        m_pConfInfo ? qv::GbkToUtf8(std::string(m_pConfInfo->szConfName,
                                                strnlen(m_pConfInfo->szConfName,
                                                        sizeof(m_pConfInfo->szConfName))))
                    : std::string();
    char stamp[40];
    std::snprintf(stamp, sizeof(stamp), "_qv%d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string base = RecordFileStem(room) + stamp;

    const std::string folder = g_clientSettings.recordPath;
    if (!IsPathExist(folder.c_str()) && !qv::MakeDirs(folder, 0700)) {
        ShowMessageBox("IDS_MES2", "IDS_MES47", 0);
        return std::string();
    }
    // A recording started within the same second as the last one (a stop and a start,
    // or the size limit) must not overwrite it.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    const std::string path = error ? std::string() : qv::FreeFileName((absolute / base).string(), ".qrf");
    // The player takes paths of at most 259 bytes.
    if (path.empty() || path.size() >= 260) {
        ShowMessageBox("IDS_MES2", "IDS_MES47", 0);
        return std::string();
    }
    return path;
}

int QMainFrame::StartRecordConf()
{
    const std::string path = MakeRecordFilePath();
    if (path.empty())
        return 0;
    // The limit is reached on a producer's thread; the new file is started on ours.
    // Every producer is detached before the recorder goes, and the recorder before the
    // frame, so the frame is alive when this runs.
    m_pConfRecorder = std::make_unique<CConfRecorder>(
        [this] { PostWindowMessage(this, WM_RECORD_LIMIT, 0, 0); });
    if (!m_pConfRecorder->Open(path.c_str())) {
        WriteTrace("QMainFrame::StartRecordConf open failed\n");
        m_pConfRecorder.reset();
        return 0;
    }
    const std::array<BYTE, kRecHeaderSize> header = RecordHeader(m_pConfInfo);
    m_pConfRecorder->WriteHeader(header.data());
    for (const RecStream& stream : kRecStreams) {
        const std::array<BYTE, kRecStreamSize> block = RecordStream(stream);
        m_pConfRecorder->AddStream(block.data());
    }
    // The main camera's control and one per further camera.
    const int devices = QVMedia_Video_GetDevicesCount();
    for (int i = 0; i < 4; ++i)
        if (m_pMediaControl[i] && (i == 0 || i < devices))
            m_pMediaControl[i]->SetRecordSink(TRUE, m_pConfRecorder.get());

    m_pScreenRecorder = CreateScreenRecorder();
    if (m_pScreenRecorder) {
        const QRect area = RecordedScreenArea();
        m_pScreenRecorder->Start(area.left(), area.top(), area.left() + area.width(),
                                 area.top() + area.height(), m_pConfRecorder.get());
    }
    if (m_pDlgMediaShare)
        m_pDlgMediaShare->SetRecordSink(TRUE, m_pConfRecorder.get());

    PrepareRecordLayout();
    SetConfRecorder(m_pConfRecorder.get(), m_pScreenRecorder);
    WriteLayoutRecord();

    ShowPrompt(Lang("IDS_TOOLTIP_RECORD"));
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->ShowRecording(true);
    return 1;
}

int QMainFrame::StopRecordConf()
{
    if (m_pConfRecorder) {
        WriteTrace("QMainFrame::StopRecordConf 1\n");
        // Every control, not only those the device count gives now: a camera unplugged
        // while recording must not keep a sink that is about to go.
        for (IConfMediaControl* control : m_pMediaControl)
            if (control)
                control->SetRecordSink(FALSE, nullptr);
        WriteTrace("QMainFrame::StopRecordConf 2\n");
        SetConfRecorder(nullptr, nullptr);
        if (m_pScreenRecorder) {
            m_pScreenRecorder->Stop();
            DestroyScreenRecorder(m_pScreenRecorder);
            m_pScreenRecorder = nullptr;
        }
        if (m_pDlgMediaShare)
            m_pDlgMediaShare->SetRecordSink(FALSE, nullptr);
        WriteTrace("QMainFrame::StopRecordConf 3\n");
        m_pConfRecorder->Close();
        m_pConfRecorder.reset();
        WriteTrace("QMainFrame::StopRecordConf 4\n");
        ShowPrompt(Lang("IDS_TOOLTIP_UNRECORD"));
    }
    if (m_pDlgInfoBar)
        m_pDlgInfoBar->ShowRecording(false);
    return 1;
}

void QMainFrame::RecordChatParam(DWORD headerColour, DWORD textColour)
{
    if (m_pConfRecorder == nullptr)
        return;
    m_pConfRecorder->WriteChat(1, &headerColour, 4);
    m_pConfRecorder->WriteChat(2, &textColour, 4);
}

void QMainFrame::RecordChatText(DWORD part, const std::string& gbkText)
{
    if (m_pConfRecorder == nullptr)
        return;
    const std::size_t length = std::min<std::size_t>(gbkText.size(), 0xFFFF);
    m_pConfRecorder->WriteChat(part, gbkText.data(), static_cast<WORD>(length));
}

IScreenRecorder* QMainFrame::CreateScreenRecorder()
{
    return QV_CreateScreenRecorder();
}

void QMainFrame::DestroyScreenRecorder(IScreenRecorder* recorder)
{
    QV_DestroyScreenRecorder(recorder);
}
