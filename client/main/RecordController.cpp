// CRecordController: conference recording and the window recorders.

#include "client/main/RecordController.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <QEvent>
#include <QWindowStateChangeEvent>

#include "client/main/DlgMain.h"
#include "client/main/MediaShareController.h"
#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/ConfRecorder.h"
#include "client/panels/DlgInfoBar.h"
#include "client/panels/Qdlgbase.h"
#include "client/panels/VideoRecorder.h"
#include "common/LangText.h"
#include "common/PathExist.h"
#include "common/TraceLog.h"
#include "media/control/IConfMediaControl.h"
#include "media/control/QVMedia.h"
#include "outside/recfile/RecFormat.h"
#include "outside/screen/QV_Screen.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

// Lives on the main window while a conference recording runs: the screen recorder records
// a place of the screen, so a window restored from the task bar goes back to the place it
// had, wherever the desktop put it meanwhile.
class CRestoreWhileRecording : public QObject {
public:
    static constexpr const char* kName = "restoreWhileRecording";
    explicit CRestoreWhileRecording(QDlgMain* window) : QObject(window), m_window(window)
    {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::WindowStateChange)
            return false;
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const QRect saved = m_window->SavedRect();
        if (saved.isNull() || !(change->oldState() & Qt::WindowMinimized) ||
            (m_window->windowState() & Qt::WindowMinimized))
            return false;
        const QRect frame = m_window->frameGeometry();
        const QRect client = m_window->geometry();
        m_window->setGeometry(saved.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                             client.right() - frame.right(), client.bottom() - frame.bottom()));
        return false;
    }

private:
    QDlgMain* m_window;
};

// The version of the layout records that follow the header: 1,248-byte records.
constexpr std::uint32_t kRecStateVersion = 6;

struct RecStream {
    REC_STREAM_TYPE type;
    const char* name;
};

// The main camera's media control and one per further camera.
constexpr int kMediaControls = 4;

const RecStream kRecStreams[] = {
    {REC_STREAM_AUDIO, "音频流"},   {REC_STREAM_VIDEO, "视频流"}, {REC_STREAM_DATA, "数据流"},
    {REC_STREAM_COMMAND, "命令流"}, {REC_STREAM_MEDIA, "媒体流"}, {REC_STREAM_CHAT, "聊天流"},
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

// The windows whose recordings a change of the record right ends (the output window's
// slot keeps its own).
constexpr int kRecordedWindows = 16;

}  // namespace

CRecordController::CRecordController(IRecordHost& host, CMediaShareController& mediaShare, QWidget* parent)
    : m_host(host),
      m_mediaShare(mediaShare),
      m_parent(parent),
      m_makeScreenRecorder(QV_CreateScreenRecorder),
      m_endScreenRecorder(QV_DestroyScreenRecorder)
{}

CRecordController::~CRecordController() = default;

void CRecordController::SetScreenRecorderMaker(ScreenRecorderMaker make, ScreenRecorderEnder end)
{
    m_makeScreenRecorder = std::move(make);
    m_endScreenRecorder = std::move(end);
}

std::string CRecordController::MakeRecordFilePath()
{
    const std::time_t now = qv::DefaultClock().WallSeconds();
    std::tm local{};
    localtime_r(&now, &local);
    const ST_CONFERENCE_INFO* info = m_host.RecordedRoom();
    const std::string room =
        info ? qv::GbkToUtf8(std::string(info->szConfName, strnlen(info->szConfName, sizeof(info->szConfName))))
             : std::string();
    char stamp[40];
    std::snprintf(stamp, sizeof(stamp), "_qv%d%.2d%.2d%.2d%.2d%.2d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string base = RecordFileStem(room) + stamp;

    const std::string folder = g_clientSettings.recordPath;
    if (!IsPathExist(folder.c_str()) && !qv::MakeDirs(folder, 0700)) {
        ShowClientMessage(LoadLangString("IDS_MES2"), LoadLangString("IDS_MES47"), 0, m_parent);
        return std::string();
    }
    // A recording started within the same second as the last one (a stop and a start,
    // or the size limit) must not overwrite it.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    const std::string path = error ? std::string() : qv::FreeFileName((absolute / base).string(), ".qrf");
    // The player takes paths of at most 259 bytes.
    if (path.empty() || path.size() >= 260) {
        ShowClientMessage(LoadLangString("IDS_MES2"), LoadLangString("IDS_MES47"), 0, m_parent);
        return std::string();
    }
    return path;
}

int CRecordController::StartRecordConf()
{
    const std::string path = MakeRecordFilePath();
    if (path.empty())
        return 0;
    // The limit is reached on a producer's thread; the new file is started on ours. Every
    // producer is detached before the recorder goes, and the recorder before this
    // controller, so the controller is alive when this runs.
    m_pConfRecorder = std::make_unique<CConfRecorder>([this] { PostSizeLimit(); });
    if (!m_pConfRecorder->Open(path.c_str())) {
        WriteTrace("QMainFrame::StartRecordConf open failed\n");
        m_pConfRecorder.reset();
        return 0;
    }
    const std::array<BYTE, kRecHeaderSize> header = RecordHeader(m_host.RecordedRoom());
    m_pConfRecorder->WriteHeader(header.data());
    for (const RecStream& stream : kRecStreams) {
        const std::array<BYTE, kRecStreamSize> block = RecordStream(stream);
        m_pConfRecorder->AddStream(block.data());
    }
    // The main camera's control and one per further camera.
    const int devices = QVMedia_Video_GetDevicesCount();
    for (int i = 0; i < kMediaControls; ++i) {
        IConfMediaControl* control = m_host.MediaControlAt(i);
        if (control && (i == 0 || i < devices))
            control->SetRecordSink(TRUE, m_pConfRecorder.get());
    }

    m_pScreenRecorder = m_makeScreenRecorder ? m_makeScreenRecorder() : nullptr;
    if (m_pScreenRecorder) {
        const QRect area = m_host.RecordedScreenArea();
        m_pScreenRecorder->Start(area.left(), area.top(), area.left() + area.width(), area.top() + area.height(),
                                 m_pConfRecorder.get());
    }
    m_mediaShare.SetRecordSink(TRUE, m_pConfRecorder.get());

    m_host.PrepareRecordLayout();
    SetConfRecorder(m_pConfRecorder.get(), m_pScreenRecorder);
    WriteLayoutRecord();
    m_lastLayoutRecord = qv::GetTickCount();

    m_host.ShowPrompt(LoadLangString("IDS_TOOLTIP_RECORD"));
    if (CDlgInfoBar* bar = m_host.InfoBar())
        bar->ShowRecording(true);
    if (auto* window = qobject_cast<QDlgMain*>(m_parent))
        new CRestoreWhileRecording(window);
    return 1;
}

int CRecordController::StopRecordConf()
{
    if (m_pConfRecorder) {
        WriteTrace("QMainFrame::StopRecordConf 1\n");
        // Every control, not only those the device count gives now: a camera unplugged
        // while recording must not keep a sink that is about to go.
        for (int i = 0; i < kMediaControls; ++i)
            if (IConfMediaControl* control = m_host.MediaControlAt(i))
                control->SetRecordSink(FALSE, nullptr);
        WriteTrace("QMainFrame::StopRecordConf 2\n");
        SetConfRecorder(nullptr, nullptr);
        if (m_pScreenRecorder) {
            m_pScreenRecorder->Stop();
            if (m_endScreenRecorder)
                m_endScreenRecorder(m_pScreenRecorder);
            m_pScreenRecorder = nullptr;
        }
        m_mediaShare.SetRecordSink(FALSE, nullptr);
        WriteTrace("QMainFrame::StopRecordConf 3\n");
        m_pConfRecorder->Close();
        m_pConfRecorder.reset();
        WriteTrace("QMainFrame::StopRecordConf 4\n");
        m_host.ShowPrompt(LoadLangString("IDS_TOOLTIP_UNRECORD"));
        if (m_parent)
            delete m_parent->findChild<QObject*>(QString::fromLatin1(CRestoreWhileRecording::kName),
                                                 Qt::FindDirectChildrenOnly);
    }
    if (CDlgInfoBar* bar = m_host.InfoBar())
        bar->ShowRecording(false);
    return 1;
}

void CRecordController::RecordChatParam(DWORD headerColour, DWORD textColour)
{
    if (m_pConfRecorder == nullptr)
        return;
    m_pConfRecorder->WriteChat(1, &headerColour, 4);
    m_pConfRecorder->WriteChat(2, &textColour, 4);
}

void CRecordController::RecordChatText(DWORD part, const std::string& gbkText)
{
    if (m_pConfRecorder == nullptr)
        return;
    const std::size_t length = std::min<std::size_t>(gbkText.size(), 0xFFFF);
    m_pConfRecorder->WriteChat(part, gbkText.data(), static_cast<WORD>(length));
}

void CRecordController::PostSizeLimit()
{
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // The recording goes on in a new file.
            StopRecordConf();
            StartRecordConf();
        },
        Qt::QueuedConnection);
}

void CRecordController::OnRecordRightChanged(bool mayRecord)
{
    if (!mayRecord)
        StopRecordConf();
    StopWindowRecordings();
}

const char* CRecordController::RecordFlagNotice(bool flagSet, bool chair)
{
    // Told once per change: the flag written again says nothing new.
    if (chair || flagSet != m_toldForbidden)
        return nullptr;
    m_toldForbidden = !flagSet;
    return flagSet ? "IDS_RECORDALLOWED" : "IDS_RECORDFORBIDDEN";
}

void CRecordController::StopWindowRecordings()
{
    for (int i = 0; i < kRecordedWindows; ++i)
        if (Qdlgbase* window = m_host.VideoWindow(i))
            window->StopRecord();
}

void CRecordController::SetConfRecorder(IConfRecorder* recorder, IScreenRecorder* screen)
{
    m_pArrangement = recorder;
    m_pAreaRecorder = recorder ? screen : nullptr;
}

void CRecordController::OnPollTick()
{
    if (m_pArrangement && qv::GetTickCount() - m_lastLayoutRecord >= 1000) {
        WriteLayoutRecord();
        m_lastLayoutRecord = qv::GetTickCount();
    }
}

void CRecordController::WriteLayoutRecord()
{
    if (m_pArrangement == nullptr)
        return;
    std::array<BYTE, kLayoutRecordSize> record{};
    m_host.FillLayoutRecord(record.data());
    m_pArrangement->WriteCommand(1, record.data(), kLayoutRecordSize);
}

void CRecordController::RecordArrangement()
{
    if (m_pArrangement == nullptr)
        return;
    WriteLayoutRecord();
    if (m_pAreaRecorder) {
        const QRect area = m_host.RecordedScreenArea();
        m_pAreaRecorder->SetRecordRect(area.left(), area.top(), area.left() + area.width(), area.top() + area.height());
    }
}

void CRecordController::RecordLayoutState(const ST_LAYOUT_STATE& state)
{
    if (m_pArrangement)
        m_pArrangement->WriteCommand(1, &state, sizeof(state));
}

std::unique_ptr<IVideoRecorder> CRecordController::MakeWindowRecorder()
{
    return std::make_unique<CVideoRecorder>();
}

void CRecordController::AttachWindowSound(CAudioStream* audio)
{
    CVideoRecorder::InitRegistry(audio);
}

void CRecordController::DetachWindowSound()
{
    CVideoRecorder::ReleaseRegistry();
}
