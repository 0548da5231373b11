/*
 * Builds and owns the whiteboard's runtime. The constructor sets up the module and UI font. Init
 * sets the screen DPI and picture-size reader on CWBDoc, starts the transport, creates the command
 * manager, file-transfer manager and frame, and links each to the others. Teardown unlinks them
 * before destroying them. Login, Logout and GetFrame need a completed Init (m_bInit); the font,
 * language, skin, full-screen and notify setters also work before it and reach the frame or
 * command manager only when those exist.
 */
#include "whiteboard/ui/QuvlDataCtr.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <cstdlib>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/TransportTrace.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiFont.h"
#include "platform/TextCodec.h"
#include "platform/qtcpc/qtcpc.h"
#include "whiteboard/Himetric.h"
#include "whiteboard/WBDoc.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBModule.h"

namespace {

// The stand-in of the icon-title font, one unit larger in magnitude.
void BuildDefaultFont()
{
    CreateUIFont();
    // The enlarged font stays bold if the base font is bold or heavier, and is normal otherwise.
    g_fontUI = EnlargedFont(g_fontUI, 1, g_fontUI.weight() >= QFont::Bold ? QFont::Bold : QFont::Normal);
}

}  // namespace

CQuvlDataCtr::CQuvlDataCtr(qv::IClock* clock) : m_clock(clock)
{
    InitWBModule();
    BuildDefaultFont();
}

CQuvlDataCtr::~CQuvlDataCtr()
{
    Teardown();
}

int CQuvlDataCtr::Init(QWidget* parent)
{
    // Page pictures are measured with Qt's image readers (every format Qt reads); like the
    // system's picture loader they give 0.01 mm at the screen's resolution.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // qRound rounds to nearest, so 95.6 DPI becomes 96; without a screen, CWBDoc keeps the DPI
        // it already had.
        CWBDoc::SetScreenDpi(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
    }
    // A width of 100 pixels at 96 DPI is about 2646 units (26.46 mm).
    CWBDoc::SetPictureSizeReader([](const std::string& path, LONG* width, LONG* height) {
        const QSize size = QImageReader(QString::fromStdString(path)).size();
        // An unreadable or zero-sized file returns false and leaves width and height untouched.
        if (!size.isValid() || size.isEmpty())
            return false;
        *width = qv::wb::PixelsToHimetric(size.width(), CWBDoc::ScreenDpiX());
        *height = qv::wb::PixelsToHimetric(size.height(), CWBDoc::ScreenDpiY());
        return true;
    });
    qtcpc_Startup();
    qtcpc::SetTransportLog(&CTransportTrace::Instance());
    m_pCmdMgr = std::make_unique<CCmdMgr>(m_clock);
    m_pFileTrsMgr = std::make_unique<CFileTrsMgr>();
    m_pWbFrm = new CWBFrame(parent);
    m_pWbFrm->show();
    // The links are set only once all three objects exist.
    m_pFileTrsMgr->SetCmdMgr(m_pCmdMgr.get());
    m_pCmdMgr->SetFileTrsMgr(m_pFileTrsMgr.get());
    m_pCmdMgr->SetFrame(m_pWbFrm);
    m_pWbFrm->SetCmdMgr(m_pCmdMgr.get());
    m_pWbFrm->SetFileTrsMgr(m_pFileTrsMgr.get());
    m_bInit = 1;
    return 1;
}

void CQuvlDataCtr::Teardown()
{
    // All links are cut before anything is destroyed, so no object points at a deleted peer during
    // the resets below.
    if (m_pWbFrm) {
        m_pWbFrm->SetCmdMgr(nullptr);
        m_pWbFrm->SetFileTrsMgr(nullptr);
    }
    if (m_pCmdMgr) {
        m_pCmdMgr->SetFileTrsMgr(nullptr);
        m_pCmdMgr->SetFrame(nullptr);
    }
    if (m_pFileTrsMgr)
        m_pFileTrsMgr->SetCmdMgr(nullptr);
    // Disconnect runs while the command manager still exists and after its peers have been
    // unlinked.
    if (m_pCmdMgr)
        m_pCmdMgr->Disconnect();
    m_pCmdMgr.reset();
    m_pFileTrsMgr.reset();
    if (m_pWbFrm) {
        m_pWbFrm->Release();
        delete m_pWbFrm;
        m_pWbFrm = nullptr;
    }
    // A second Teardown finds every pointer null and only resets m_bInit.
    m_bInit = 0;
}

int CQuvlDataCtr::Login(const ST_WB_LOGIN_INFO* info)
{
    // Without Init there is no frame or command manager to use.
    if (!info || !m_bInit) {
        g_TraceLog.Write("Login Failed beacuse pLoginInfo=%d, Binit=%d", info ? 1 : 0, m_bInit);
        return 0;
    }
    m_dwUserID = info->dwUserID;
    m_dwMeetingID = info->dwMeetingID;
    m_wPort = info->wPort;
    // A null server IP becomes an empty string.
    m_serverIP = info->lpszServerIP ? info->lpszServerIP : "";
    m_pWbFrm->SetMeetingId(m_dwMeetingID);
    m_pFileTrsMgr->SetMeetingId(m_dwMeetingID);
    if (!m_pCmdMgr->Connect(m_serverIP.c_str(), m_wPort)) {
        g_TraceLog.Write("pCmdMgr->Connect(%s, %d) failed \n", m_serverIP.c_str(), m_wPort);
        return 0;
    }
    g_TraceLog.Write("pCmdMgr->Connect(%s, %d) Successed \n", m_serverIP.c_str(), m_wPort);
    // The login info is handed over only after the connect succeeds.
    m_pCmdMgr->SetLoginInfo(m_dwMeetingID, m_dwUserID, m_dwLoginParam);
    return 1;
}

int CQuvlDataCtr::Logout()
{
    // Returns the manager's result, or 0 before Init.
    return m_bInit ? m_pCmdMgr->Disconnect() : 0;
}

int CQuvlDataCtr::SetFont(const LOGFONTA* font)
{
    // A null font restores the standard UI font.
    if (!font) {
        CreateUIFont();
        return 1;
    }
    // The face name is read as a GBK field of the struct's fixed size and converted to UTF-8 for
    // Qt.
    QFont f(QString::fromStdString(qv::GbkToUtf8(qv::ReadGbkField(font->lfFaceName, sizeof font->lfFaceName))));
    // Either sign becomes a pixel size, so -12 gives 12; a height of 0 keeps Qt's default size.
    if (font->lfHeight)
        f.setPixelSize(std::abs(font->lfHeight));
    // Any weight of 700 or more counts as bold.
    f.setBold(font->lfWeight >= 700);
    f.setItalic(font->lfItalic != 0);
    g_fontUI = f;
    return 1;
}

int CQuvlDataCtr::SetLanguage(const char* langFile)
{
    g_strLangFile = langFile ? langFile : "";
    if (m_pWbFrm)
        m_pWbFrm->OnLanguageChanged();
    return 1;
}

int CQuvlDataCtr::ReloadSkin()
{
    LoadSkin();
    // The list colour of the newly loaded skin becomes the whiteboard background.
    g_crWBBack = g_SkinInfo.crList;
    if (m_pWbFrm) {
        m_pWbFrm->ReloadSkin();
    }
    return 1;
}

void CQuvlDataCtr::SetFullScreen(BOOL fullScreen)
{
    // The flag is stored even when there is no frame yet.
    m_fullScreen = fullScreen != 0;
    if (m_pWbFrm)
        m_pWbFrm->SetFullScreenCheck(m_fullScreen);
}

void CQuvlDataCtr::SetNotify(IWBNotify* notify)
{
    m_pNotify = notify;
    if (m_pCmdMgr)
        m_pCmdMgr->SetNotify(notify);
}

IWBFrame* CQuvlDataCtr::GetFrame()
{
    return m_bInit ? m_pWbFrm : nullptr;
}
