/*
 * A video window for one member's media id. The renderer hands it frames through PresentPicture,
 * which double-buffers them under locks and queues one repaint, while paintEvent shows the skin
 * background, a waiting notice or the latest picture with an optional caption and recording dot.
 * SetMemberID picks the member and forgets the old view; AttachVideo or SetVideoRemote then binds
 * a renderer, after which UpdateLayout keeps the preview rectangle, camera pad and visibility flag
 * in step with the size. Recording, the camera pad, full screen and the context menu act through a
 * host that may be null.
 */
#include "client/panels/Qdlgbase.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <cstdlib>
#include <cstring>

#include "client/panels/ClientMessage.h"
#include "client/panels/ConfEvent.h"
#include "client/panels/CommandAction.h"
#include "client/panels/DlgCameraCtrl.h"
#include "client/panels/IVideoRecorder.h"
#include "client/panels/IVideoWindowHost.h"
#include "client/video/VideoMenu.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/WindowMessageEvent.h"
#include "media/control/IConfMediaControl.h"
#include "media/video/IVideoView.h"
#include "platform/Paths.h"

namespace {
constexpr int kBackgroundBitmap = 204;

QColor SkinColour(COLORREF colour, COLORREF fallback)
{
    // A zero colour means the skin sets none, so the fallback is used.
    const COLORREF c = colour ? colour : fallback;
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
}  // namespace

Qdlgbase::Qdlgbase(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    // Every branch of paintEvent fills the whole client rectangle, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_background = LoadSkinBitmap(kBackgroundBitmap);
}

Qdlgbase::~Qdlgbase()
{
    // Recording stops while the receiver is still known, so its frame sink is detached before
    // StopView forgets the receiver.
    if (m_bRecording)
        StopRecord();
    StopView();
    m_mediaId = 0;
    CloseCameraPad();
}

void Qdlgbase::StopView()
{
    // The renderer stops drawing into this window before the window goes away.
    if (m_pReceiver == nullptr)
        return;
    // With a control and a member, reception stops through the control; otherwise only the preview
    // of the view stops.
    if (m_pControl != nullptr && m_mediaId != 0)
        m_pControl->StopRecvVideo(m_mediaId);
    else
        m_pReceiver->StopPreview();
    m_pReceiver = nullptr;
    m_pControl = nullptr;
}

void Qdlgbase::SetRecorder(std::unique_ptr<IVideoRecorder> recorder)
{
    if (m_bRecording)
        StopRecord();
    m_pRecorder = std::move(recorder);
}

void Qdlgbase::SetMemberID(WORD mediaId)
{
    m_mediaId = mediaId;
    // Media id 0 also drops the first-picture flag, the receive tag, any recording and the camera
    // pad.
    if (mediaId == 0) {
        m_bPictureArrived = false;
        m_recvTag = 0;
        if (m_bRecording)
            StopRecord();
        CloseCameraPad();
    }
    // A new member's view comes afterwards.
    m_pReceiver = nullptr;
    m_pControl = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        // The picture is cleared under its lock because PresentPicture swaps it in from the render
        // side.
        m_picture = QImage();
    }
    // The pad follows the new id, 0 included.
    if (m_pCameraPad)
        m_pCameraPad->SetMediaID(mediaId, this);
    update();
}

void Qdlgbase::SetVideoRemote(IVideoView* view, IConfMediaControl* control)
{
    // Without a member or with a null view nothing changes.
    if (m_mediaId == 0 || view == nullptr)
        return;
    m_pReceiver = view;
    m_pControl = control;
    UpdateLayout();
}

bool Qdlgbase::AttachVideo(IConfMediaControl* control)
{
    // Refused without a control, a member or a receive tag, or once a picture has arrived; true
    // otherwise, even if no view comes back, which leaves both pointers null.
    if (control == nullptr || m_mediaId == 0 || m_recvTag == 0 || m_bPictureArrived)
        return false;
    m_pReceiver = nullptr;
    // Stopping first restarts reception with this window as the render target.
    control->StopRecvVideo(m_mediaId);
    control->StartRecvVideo(m_mediaId, m_recvTag, static_cast<IVideoRenderTarget*>(this));
    m_pReceiver = control->GetVideoRemote(m_mediaId);
    m_pControl = m_pReceiver ? control : nullptr;
    if (m_pReceiver) {
        UpdateLayout();
        // A caption set before the view existed is handed to the new view.
        if (!m_displayText.empty())
            m_pReceiver->SetDrawTextAt(m_displayText.c_str(), kCaptionX, kCaptionY, m_bShowName);
    }
    return true;
}

void Qdlgbase::OnRecVideoDataMsg(const char* text)
{
    // Null only forgets the text: no repaint, and the view keeps the caption it has.
    if (text == nullptr) {
        m_displayText.clear();
        return;
    }
    WriteTrace("Qdlgbase::OnRecVideoDataMsg 1\r\n");
    m_displayText = text;
    // The view stamps the caption only while show-name is on; the text is kept either way.
    if (m_bShowName && m_pReceiver)
        m_pReceiver->SetDrawTextAt(text, kCaptionX, kCaptionY, TRUE);
    WriteTrace("Qdlgbase::OnRecVideoDataMsg 2\r\n");
    update();
}

void Qdlgbase::ToggleShowName()
{
    // Toggling needs both a caption and a view, otherwise show-name keeps its value.
    if (m_displayText.empty() || m_pReceiver == nullptr)
        return;
    m_bShowName = !m_bShowName;
    m_pReceiver->SetDrawTextAt(m_displayText.c_str(), kCaptionX, kCaptionY, m_bShowName);
}

// ---------------------------------------------------------------- recording

std::string Qdlgbase::RecordPath() const
{
    // The member's name comes from the room: only its safe base name joins the folder.
    const std::string folder = m_host ? m_host->RecordFolder() : std::string();
    // The folder is read again here; StartRecord has already refused an empty one.
    return folder + "/" + qv::SafeBaseName(m_displayText);
}

bool Qdlgbase::StartRecord()
{
    if (m_mediaId == 0 || m_pReceiver == nullptr)
        return false;
    const std::string folder = m_host ? m_host->RecordFolder() : std::string();
    // An empty folder or one that can't be made shows message IDS_MES47 and records nothing.
    if (folder.empty() || !qv::MakeDirs(folder)) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES47"), 0, window());
        return false;
    }
    BITMAPINFOHEADER format;
    m_pReceiver->GetFrameFormat(&format);
    IVideoFrameSink* sink = m_pRecorder ? m_pRecorder->Sink() : nullptr;
    // The sink is attached before Start so frames reach the recorder from its first one; a failed
    // or missing recorder detaches it again below.
    m_pReceiver->SetFrameSink(m_pRecorder.get(), sink);
    m_bRecording = m_pRecorder && m_pRecorder->Start(format, RecordPath());
    if (!m_bRecording)
        m_pReceiver->SetFrameSink(nullptr, nullptr);
    update();
    return m_bRecording;
}

bool Qdlgbase::StopRecord()
{
    // StopRecord also runs when nothing records and always reports true.
    if (m_pReceiver)
        m_pReceiver->SetFrameSink(nullptr, nullptr);
    if (m_pRecorder)
        m_pRecorder->Stop();
    m_bRecording = false;
    update();
    return true;
}

// ---------------------------------------------------------------- camera pad

void Qdlgbase::OpenCameraPad()
{
    if (m_pCameraPad)
        return;
    // The pad gets the member's id and its strip in the layout before it is shown.
    m_pCameraPad = new CDlgCameraCtrl(this);
    m_pCameraPad->SetMediaID(m_mediaId, this);
    UpdateLayout();
    m_pCameraPad->show();
}

void Qdlgbase::CloseCameraPad()
{
    if (!m_pCameraPad)
        return;
    // Deleting through data() ends the child pad; the pointer is reset before the layout gives the
    // strip back to the picture.
    delete m_pCameraPad.data();
    m_pCameraPad = nullptr;
    UpdateLayout();
}

CDlgCameraCtrl* Qdlgbase::CameraPad() const
{
    return m_pCameraPad;
}

void Qdlgbase::OnPadCommand(WORD mediaId, BYTE command)
{
    // The pad names the camera: its stop for the camera shown before may come after the
    // window has turned to another member.
    if (m_host && mediaId != 0)
        m_host->CameraControl(mediaId, command);
}

// ---------------------------------------------------------------- layout and painting

void Qdlgbase::UpdateLayout()
{
    // For example a 320x240 window not in full screen gives r from (1, 1) to (318, 238); a pad of
    // height h takes y from 239 - h, and the view gets {1, 1, 319, 239 - h} with exclusive right
    // and bottom.
    QRect r = rect();
    if (!m_bFullScreen)
        r.adjust(1, 1, -1, -1);
    if (m_pCameraPad) {
        m_pCameraPad->setGeometry(r.left(), r.bottom() + 1 - CDlgCameraCtrl::kHeight, r.width(),
                                  CDlgCameraCtrl::kHeight);
        r.setBottom(r.bottom() - CDlgCameraCtrl::kHeight);
    }
    m_pictureRect = r;
    if (m_pReceiver) {
        const VIDEO_RECT position{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        m_pReceiver->SetPreviewPos(&position);
    }
    // The window counts as visible only when both sides reach kMinVisible.
    m_bVisible = r.width() >= kMinVisible && r.height() >= kMinVisible;
}

void Qdlgbase::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    // The size is cached for GetClientRect, which the renderer calls.
    m_clientWidth = width();
    m_clientHeight = height();
    UpdateLayout();
    update();
}

void Qdlgbase::ReloadSkin()
{
    m_background = LoadSkinBitmap(kBackgroundBitmap);
    update();
}

void Qdlgbase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    QImage picture;
    QRect dest;
    {
        std::lock_guard<std::mutex> lock(m_pictureLock);
        // The copies share the image data; that sharing is what PresentPicture's isDetached check
        // notices.
        picture = m_picture;
        dest = m_pictureDest;
    }
    // No view: skin background with the skin bitmap centred; a view but no first picture or an
    // empty picture: black with the "receiving video" text; otherwise the latest picture in its
    // destination rectangle.
    if (m_pReceiver == nullptr) {
        painter.fillRect(client, SkinColour(g_SkinInfo.crBack, RGB(226, 234, 244)));
        if (!m_background.isNull())
            painter.drawImage(width() / 2 - m_background.width() / 2, height() / 2 - m_background.height() / 2,
                              m_background);
    } else if (!m_bPictureArrived || picture.isNull()) {
        painter.fillRect(client, Qt::black);
        painter.setPen(Qt::white);
        painter.drawText(client, Qt::AlignCenter, QString::fromStdString(LoadLangString("IDS_RECEIVEVIDEO")));
    } else {
        painter.fillRect(client, Qt::black);
        painter.drawImage(dest, picture);
        // The caption is redrawn only when the picture is drawn shorter than its source.
        if (m_bShowName && !m_displayText.empty() && dest.height() < picture.height())
            PaintShrunkCaption(painter, dest, picture.size());
    }
    if (m_bRecording && m_mediaId != 0) {
        // The recording dot: 15 pixels, 5 from the top and right edges.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 0, 0));
        // For a 320-px-wide window the dot spans x 300..314 and y 5..19.
        painter.drawEllipse(QRect(QPoint(client.right() + 1 - 20, 5), QPoint(client.right() + 1 - 5 - 1, 20 - 1)));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // The frame is left out in full screen, matching the missing inset in UpdateLayout.
    if (!m_bFullScreen) {
        painter.setPen(SkinColour(g_SkinInfo.crLine, RGB(150, 170, 200)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
}

void Qdlgbase::PaintShrunkCaption(QPainter& painter, const QRect& dest, const QSize& source)
{
    // The renderer stamps the caption into the picture at (6, 4) in the picture's own
    // pixels, so a picture drawn smaller than its source shrinks the caption with it. The
    // window then draws the caption at its own scale over the shrunk one.
    const QString text = QString::fromStdString(m_displayText);
    QFont font = painter.font();
    font.setPixelSize(kCaptionPixelSize);
    font.setBold(true);
    const QFontMetrics metrics(font);
    QFont stampFont = font;
    stampFont.setPixelSize(kStampPixelSize);
    stampFont.setBold(false);
    // For example a 240-px source drawn 120 px high gives scale 0.5; a source height of 0 counts
    // as 1.
    const double scale = static_cast<double>(dest.height()) / std::max(1, source.height());
    // What the shrunk stamp covers (with room for a wider face), and what this caption needs.
    const int stampRight =
        static_cast<int>((kCaptionX + QFontMetrics(stampFont).horizontalAdvance(text) * 1.25 + 4) * scale) + 1;
    const int stampBottom = static_cast<int>((kCaptionY + kStampPixelSize * 1.5) * scale) + 1;
    const int ownRight = kCaptionX + metrics.horizontalAdvance(text) + 3;
    const int ownBottom = kCaptionY + metrics.height() + 1;
    // The dark box covers the larger of the shrunk stamp and the new caption, clamped to the
    // picture.
    const QRect box(dest.topLeft(), QSize(std::min(dest.width(), std::max(stampRight, ownRight)),
                                          std::min(dest.height(), std::max(stampBottom, ownBottom))));
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setFont(font);
    painter.setPen(QColor(120, 170, 255));
    // Clipping to the picture keeps a long caption from spilling onto the black border.
    painter.setClipRect(dest);
    painter.drawText(QPoint(dest.left() + kCaptionX, dest.top() + kCaptionY + metrics.ascent()), text);
    painter.setClipping(false);
}

// ---------------------------------------------------------------- render target

void Qdlgbase::GetClientRect(LONG* width, LONG* height)
{
    // Either out pointer may be null and is then skipped.
    if (width)
        *width = m_clientWidth;
    if (height)
        *height = m_clientHeight;
}

void Qdlgbase::PresentPicture(const BYTE* rgb32, int width, int height, int stride, LONG left, LONG top, LONG right,
                              LONG bottom)
{
    // Rejects null data, an empty size, or a stride shorter than one row of 4-byte pixels (width
    // 320 needs at least 1280); a negative stride passes on its magnitude, and PictureRow turns y
    // and the stride into the row's address.
    if (rgb32 == nullptr || width <= 0 || height <= 0 || std::abs(stride) < width * 4)
        return;
    {
        // Two pictures take turns: the renderer fills the back one while a paint may still
        // hold the front one, then they swap. A back picture a paint still shares, or of
        // another size, is replaced rather than written into (that would copy it first).
        std::lock_guard<std::mutex> backLock(m_backLock);
        if (m_back.width() != width || m_back.height() != height || !m_back.isDetached()) {
            m_back = QImage(width, height, QImage::Format_RGB32);
            // A failed allocation drops this frame.
            if (m_back.isNull())
                return;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(m_back.scanLine(y), PictureRow(rgb32, stride, y), static_cast<size_t>(width) * 4);
        // Both locks are held for the swap, the back lock taken first.
        std::lock_guard<std::mutex> lock(m_pictureLock);
        m_picture.swap(m_back);
        // right and bottom are exclusive: left 0 and right 320 give a rectangle 320 px wide.
        m_pictureDest = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
    // One repaint waits at a time; pictures arriving meanwhile are painted by it.
    if (!m_repaintQueued.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The flag is cleared before update, so a frame arriving after this point queues
                // another repaint.
                m_repaintQueued = false;
                update();
            },
            Qt::QueuedConnection);
}

void Qdlgbase::OnFirstPicture()
{
    // The notice is posted to the window's thread, where OnVideoNotify sets the flag and repaints.
    QMetaObject::invokeMethod(
        this, [this] { OnVideoNotify(WM_VIDEO_FIRST_PICTURE); }, Qt::QueuedConnection);
}

void Qdlgbase::OnVideoNotify(UINT message)
{
    if (message == WM_VIDEO_FIRST_PICTURE) {
        m_bPictureArrived = true;
        update();
    }
}

bool Qdlgbase::event(QEvent* event)
{
    // Window message events are always consumed here; only the first-picture message has an
    // effect.
    if (event->type() == CWindowMessageEvent::EventType()) {
        auto* message = static_cast<CWindowMessageEvent*>(event);
        if (message->Message() == WM_VIDEO_FIRST_PICTURE)
            OnVideoNotify(WM_VIDEO_FIRST_PICTURE);
        return true;
    }
    return CPanelWindow::event(event);
}

// ---------------------------------------------------------------- menu and commands

QMenu* Qdlgbase::BuildContextMenu()
{
    // The previous menu is deleted on each build; a null pointer makes the delete do nothing.
    delete m_pMenu.data();
    VideoMenuInput state;
    // The host fills the state first; the window's own fields then override it.
    if (m_host)
        m_host->FillMenuState(this, state);
    state.mediaId = m_mediaId;
    state.recording = m_bRecording;
    state.showName = m_bShowName;
    state.padOpen = m_pCameraPad != nullptr;
    state.fullScreen = m_bFullScreen;
    m_pMenu = new QMenu(this);
    QMenu* other = nullptr;
    for (const VideoMenuItem& item : BuildVideoMenu(state)) {
        QMenu* into = m_pMenu;
        // Items marked for other layouts go into one submenu, created at the first such item.
        if (item.inOtherLayouts) {
            if (other == nullptr)
                other = m_pMenu->addMenu(QString::fromStdString(LoadLangString("IDS_MENU_OTHERLAYOUT")));
            into = other;
        }
        // An item with id 0 is a separator.
        if (item.id == 0) {
            into->addSeparator();
            continue;
        }
        AddCommandAction(into, QString::fromStdString(LoadLangString(item.key)), item.id, item.enabled, item.checked,
                         this, [this](UINT id) { OnCommand(id); });
    }
    return m_pMenu;
}

void Qdlgbase::contextMenuEvent(QContextMenuEvent* event)
{
    // No menu without a host or without the manage right.
    if (m_host == nullptr || !m_host->CanManage())
        return;
    BuildContextMenu()->popup(event->globalPos());
}

void Qdlgbase::ToggleFullScreen()
{
    // Full screen needs a member; the state flips even without a host to tell.
    if (m_mediaId == 0)
        return;
    m_bFullScreen = !m_bFullScreen;
    if (m_host)
        m_host->PostFullScreen(m_mediaId, m_bFullScreen);
}

void Qdlgbase::OnCommand(UINT id)
{
    switch (id) {
    case ID_CHAIR_REMOTESET:
        if (m_host)
            m_host->ShowDeviceParam(m_mediaId);
        break;
    case ID_MENU_DISPLAYNAME: ToggleShowName(); break;
    case ID_MENU_FULLVIDEO: ToggleFullScreen(); break;
    case ID_MENU_CAMERACTRL:
        if (m_pCameraPad)
            CloseCameraPad();
        else if (m_mediaId != 0)
            OpenCameraPad();
        break;
    case ID_MENU_CLOSEVIDEO: {
        // The id is taken first and everything below uses it: close the video, leave full screen,
        // then leave the rotation.
        const WORD mediaId = m_mediaId;
        if (mediaId == 0)
            break;
        if (m_host)
            m_host->CloseVideo(mediaId);
        if (m_bFullScreen) {
            m_bFullScreen = false;
            if (m_host)
                m_host->PostFullScreen(mediaId, false);
        }
        if (m_host)
            m_host->RemoveFromRotation(this);
        break;
    }
    case ID_MENU_VREC:
        if (m_bRecording)
            StopRecord();
        else
            StartRecord();
        break;
    case ID_MENU_VIDEO_CYCLE:
        if (m_host)
            m_host->ToggleRotation(this);
        break;
    default:
        if (m_host)
            m_host->OnWindowCommand(id);
        break;
    }
}

void Qdlgbase::mousePressEvent(QMouseEvent* event)
{
    // Dragging starts only with the left button, the manage right and a member; the base handler
    // still runs.
    if (event->button() == Qt::LeftButton && m_host && m_host->CanManage() && m_mediaId != 0)
        m_host->BeginVideoDrag(this);
    CPanelWindow::mousePressEvent(event);
}

void Qdlgbase::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Double-click needs the manage right, and ToggleFullScreen also needs a member.
    if (m_host && m_host->CanManage())
        ToggleFullScreen();
    CPanelWindow::mouseDoubleClickEvent(event);
}
