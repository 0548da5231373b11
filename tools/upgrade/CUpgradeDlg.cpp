/*
 * Runs the whole upgrade in one frameless dialog that is driven by four timers. The constructor
 * asks the file transfer client for the installer and its signature as one task. TIMER_DOWNLOAD
 * polls that task until it ends; after a whole download, RunInstaller verifies the files and
 * starts the checked copy, and TIMER_INSTALL then watches that process until it exits. StartTimer
 * and StopTimer keep m_running as the record of live timers, so OnTimer drops ticks of stopped
 * timers and tests can call it directly. Every failure goes through Fail, which deletes the
 * download, shows a message and quits.
 */
#include "tools/upgrade/CUpgradeDlg.h"

#include <cstdio>

#include <QBitmap>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/UiFont.h"
#include "filetransfer/CFtpMgrBase.h"
#include "platform/Process.h"
#include "tools/upgrade/CUpgradeButton.h"
#include "tools/upgrade/CdMessageBox.h"
#include "tools/upgrade/InstallerSignature.h"
#include "tools/upgrade/UpgradeArt.h"

namespace {

// The labels stay transparent so that the frame and background drawn in paintEvent show behind
// their text.
QLabel* MakeLabel(QWidget* parent, int id, const QString& text)
{
    auto* label = new QLabel(text, parent);
    SetCtrlId(label, id);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    return label;
}

// The download is whole only when both the installer and its signature arrived.
constexpr int kFiles = 2;

}  // namespace

CUpgradeDlg::CUpgradeDlg(const ST_UPGRADE_ARGS& args, const QuvlFApi& api, const std::string& programDir,
                         bool runTimers, QWidget* parent)
    : QDialog(parent), m_args(args), m_api(api), m_programDir(programDir), m_runTimers(runTimers)
{
    // The working directory is the folder part of szInstaller, including its trailing slash; a
    // name with no slash keeps the default directory.
    m_process.start = [this](const std::string& program, const std::vector<std::string>& argv) {
        // The installer runs in its own folder, as it would when started by its name.
        qv::SpawnOptions options;
        const std::string installer = m_args.szInstaller;
        const auto slash = installer.find_last_of('/');
        if (slash != std::string::npos)
            options.workDir = installer.substr(0, slash + 1);
        return qv::SpawnProcess(program, argv, options);
    };
    m_process.ended = [](int pid) { return qv::WaitProcess(pid, 10).has_value(); };

    // 1. No caption; frame pieces; texts of the language.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The six pieces are top left, top middle, top right, then bottom left, bottom middle, bottom
    // right, which is the order paintEvent draws them in.
    const int frameIds[6] = {144, 145, 146, 134, 135, 136};
    for (int i = 0; i < 6; ++i)
        m_frame[i] = UpgradeBitmap(frameIds[i]);
    m_progress = new QProgressBar(this);
    SetCtrlId(m_progress, 1000);
    m_status = MakeLabel(this, 1001, QString::fromUtf8("系统正在更新，请稍候"));
    m_percent = MakeLabel(this, 1002, QString());
    m_dotsLabel = MakeLabel(this, 1003, QString());
    m_dotsLabel->hide();
    m_cancel = new CUpgradeButton(this);
    SetCtrlId(m_cancel, 1004);
    m_cancel->setText(QString::fromUtf8("关闭"));  // the language file may name it
    m_title = MakeLabel(this, 1005, QStringLiteral("Quvelan"));
    m_close = new CUpgradeButton(this);
    SetCtrlId(m_close, 1006);
    m_close->hide();
    LocalizeDialog(this, kDialogId);
    // This is read after LocalizeDialog, so the dots are appended to the localized status text
    // rather than to the built-in one.
    m_baseText = m_status->text();

    // 3. Icon and bar.
    setWindowIcon(QIcon(UpgradeBitmap(128)));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    // 4. The caller may leave no way out but the end of the installation.
    if (m_args.nHideCancel == 1)
        m_cancel->hide();

    // 5. The installer and its signature, as the files 1 and 2 of one transfer.
    const std::string signature = SignaturePath();
    // The pointer from signature.c_str() stays valid only while signature lives, which covers the
    // RecFile call.
    const char* files[kFiles] = {m_args.szInstaller, signature.c_str()};
    if (m_api.Loaded())
        m_taskId = m_api.RecFile(DWORD(m_args.nConfID), m_args.fileId.data(), DWORD(m_args.nFilePwd), files,
                                 m_args.szServerIp, m_args.wPort, kFiles, FALSE, 0);
    // m_taskId stays 0 when the client library is not loaded or RecFile returns 0, and then
    // neither the download poll nor the dots start.
    if (m_taskId != 0) {
        StartTimer(TIMER_DOWNLOAD, 100);
        StartTimer(TIMER_DOTS, 1000);
    }

    // 6. On top of everything, for the window's life.
    raise();
    // TIMER_TOP raises the window again every 10 ms and is never stopped, not even by OnCancel.
    StartTimer(TIMER_TOP, 10);

    // 7. Controls.
    QFont bold = EnlargedFont(g_fontUI, 0, QFont::Bold);
    m_title->setFont(bold);
    m_title->setStyleSheet("color: white; background: transparent;");
    m_status->setFont(g_fontUI);
    m_percent->setFont(g_fontUI);
    m_status->setStyleSheet("background: transparent;");
    m_percent->setStyleSheet("background: transparent;");
    m_close->SetBitmaps(UpgradeBitmap(138), UpgradeBitmap(140), UpgradeBitmap(139), UpgradeBitmap(138));
    m_close->SetTextColors(RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0xC0, 0xC0, 0xC0));
    m_cancel->SetBitmaps(UpgradeBitmap(143), UpgradeBitmap(137), UpgradeBitmap(142), UpgradeBitmap(141));
    m_cancel->SetTextColors(RGB(0x33, 0x33, 0x33), RGB(0x1E, 0x50, 0x96), RGB(0, 0, 0), RGB(0xC0, 0xC0, 0xC0));
    m_cancel->SetDrawCaption(true);
    m_cancel->setFont(g_fontUI);
    m_close->setFont(g_fontUI);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCancel(); });

    // 8. Size, rounded region and places.
    setFixedSize(330, 120);
    // Only the rounded rectangle with 3.5-pixel corners is kept, so the corner pixels outside it
    // are cut from the window.
    QBitmap mask(size());
    mask.fill(Qt::color0);
    {
        QPainter p(&mask);
        p.setBrush(Qt::color1);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRect(0, 0, 330, 120), 3.5, 3.5);
    }
    setMask(mask);
    m_title->setGeometry(9, 6, 100, 21);
    m_status->setGeometry(11, 38, 233, 21);
    m_progress->setGeometry(11, 66, 266, 15);
    m_percent->setGeometry(287, 66, 30, 21);
    m_cancel->setGeometry(263, 92, 55, 22);
    m_close->setGeometry(306, 4, 24, 24);
    m_dotsLabel->setGeometry(244, 38, 40, 21);
}

CUpgradeDlg::~CUpgradeDlg()
{
    // StopTask does nothing if OnCancel or a finished download has already reset m_taskId.
    StopTask();
}

std::string CUpgradeDlg::SignaturePath() const
{
    // For example, "/tmp/setup" gives "/tmp/setup.sig". The same name is passed to RecFile as file
    // 2, read by RunInstaller and deleted by DeleteDownload.
    return std::string(m_args.szInstaller) + ".sig";
}

void CUpgradeDlg::StartTimer(int id, int ms)
{
    // This flag is set even when m_runTimers is false, so TimerRunning reports the timer and a
    // test's call to OnTimer is honoured.
    m_running[id] = true;
    if (!m_runTimers)
        return;
    QTimer*& timer = m_timers[id];
    // Each id gets one QTimer, created on its first start and reused afterwards; a later start
    // only restarts it with the new interval.
    if (timer == nullptr) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(ms);
}

void CUpgradeDlg::StopTimer(int id)
{
    // The flag is cleared before the QTimer stops, so OnTimer drops any tick of this id that is
    // already queued.
    m_running[id] = false;
    auto it = m_timers.find(id);
    if (it != m_timers.end())
        it->second->stop();
}

bool CUpgradeDlg::TimerRunning(int id) const
{
    auto it = m_running.find(id);
    return it != m_running.end() && it->second;
}

void CUpgradeDlg::StopTask()
{
    if (m_taskId != 0 && m_api.Loaded())
        m_api.StopRec(m_taskId);
    // Resetting to 0 makes any further call, including the one from the destructor, do nothing.
    m_taskId = 0;
}

void CUpgradeDlg::DeleteDownload()
{
    // Results are not checked: after a failed transfer, either file may be missing.
    unlink(m_args.szInstaller);
    unlink(SignaturePath().c_str());
}

void CUpgradeDlg::Quit(int afterMs)
{
    // The flag is set at once, so Quitting reports it even without running timers, when done is
    // never called.
    m_quit = true;
    // A delay of 100 after a finished installation leaves the final text and the full bar on
    // screen for that long before the dialog closes with result 0.
    if (m_runTimers)
        QTimer::singleShot(afterMs, this, [this] { done(0); });
}

void CUpgradeDlg::Fail(const char* key)
{
    const std::string text = LoadLangString(key);
    WriteTrace("QVUpgrade: %s: %s\n", key, text.c_str());
    // The files are deleted before the modal box, which blocks until it is answered, and Quit runs
    // only after that.
    DeleteDownload();
    CdMessageBox::Show(this, text, LoadLangString("IDS_QUVELAN"));
    Quit();
}

void CUpgradeDlg::OnTimer(int id)
{
    if (!TimerRunning(id))
        return;
    switch (id) {
    case TIMER_TOP:
        // Windowless platforms have no stacking order to keep.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            raise();
        break;
    case TIMER_DOWNLOAD: {
        int index = 0, percent = 0, done = 0;
        const DWORD state = DWORD(m_api.GetRecState(m_taskId, &index, &percent, &done));
        // Values above 90 are never shown, leaving 91 to 99 for the install phase; a report of 95
        // keeps the last value of 90 or less.
        if (percent <= 90) {
            m_percent->setText(QString::asprintf("%d%%", percent));
            m_progress->setValue(percent);
        }
        // A failed connection is recognised before the general end test below.
        if (state == FTP_STATUS_CONNECTFAILED) {
            StopTimer(TIMER_DOWNLOAD);
            StopTask();
            Fail("IDS_MES64");
        } else if (state < 0xF0000000u) {
            // The task has ended: only a whole download (both files) is installed.
            StopTimer(TIMER_DOWNLOAD);
            StopTask();
            // Any state below 0xF0000000 means the task has ended, with the state holding the
            // number of files received; state 1 means only the installer arrived, so the download
            // fails with IDS_MES63.
            if (int(state) == kFiles) {
                RunInstaller();
            } else {
                WriteTrace("QVUpgrade: download ended with %u of %d files\n", unsigned(state), kFiles);
                Fail("IDS_MES63");
            }
        }
        break;
    }
    case TIMER_DOTS: {
        // m_dots runs from 0 to 5, which gives one to six dots; after "......" it wraps to ".".
        const QString dots(m_dots + 1, QLatin1Char('.'));
        m_status->setText(m_baseText + dots);
        m_dotsLabel->setText(dots);
        m_dots = (m_dots + 1) % 6;
        break;
    }
    case TIMER_INSTALL:
        ++m_installCount;
        // Each tick adds 1 above 90, so the first tick shows 91%. From the tenth tick, 90 + 10 is
        // not below 100, so the bar stays at 99 until the process ends.
        if (90 + m_installCount < 100) {
            m_progress->setValue(90 + m_installCount);
            m_percent->setText(QString::asprintf("%d%%", 90 + m_installCount));
        }
        if (m_process.ended(m_installer)) {
            StopTimer(TIMER_DOTS);
            StopTimer(TIMER_INSTALL);
            m_dotsLabel->clear();
            m_status->setText(QString::fromStdString(LoadLangString("IDS_UPDATEEND")));
            m_progress->setValue(100);
            // Only the installer is deleted here, because RunInstaller already removed the
            // signature.
            unlink(m_args.szInstaller);
            Quit(100);
        }
        break;
    default: break;
    }
}

void CUpgradeDlg::RunInstaller()
{
    // Nothing downloaded runs unless the suite's key signed it for a version not older than
    // this client's; and what runs is the checked copy, not whatever the name holds later.
    std::string why;
    // On success the result is a descriptor of the sealed, verified copy, and a negative value
    // otherwise, with the reason in why.
    const int verified = OpenVerifiedInstaller(m_args.szInstaller, SignaturePath(), m_programDir + kUpgradeKeyFile,
                                               m_currentVersion, why);
    if (verified < 0) {
        WriteTrace("QVUpgrade: installer refused: %s\n", why.c_str());
        Fail("IDS_UPGNOTSIGNED");
        return;
    }
    unlink(SignaturePath().c_str());
    // Starting through /proc/self/fd/N runs the sealed memory copy held by that descriptor, not
    // the file on disk, so a later change to the file cannot change what runs. "/s" is its only
    // argument.
    m_installer = m_process.start("/proc/self/fd/" + std::to_string(verified), {"/s"});
    ::close(verified);
    if (m_installer < 0) {
        Fail("IDS_MES63");
        return;
    }
    WriteTrace("QVUpgrade: installer started, process %d\n", m_installer);
    StartTimer(TIMER_INSTALL, 1000);
}

void CUpgradeDlg::OnCancel()
{
    // Cancel stops the download, dots and install timers and the transfer but leaves TIMER_TOP
    // running and the files in place.
    StopTimer(TIMER_DOWNLOAD);
    StopTimer(TIMER_DOTS);
    StopTimer(TIMER_INSTALL);
    StopTask();
    Quit();
}

int CUpgradeDlg::Progress() const
{
    return m_progress->value();
}

QString CUpgradeDlg::PercentText() const
{
    return m_percent->text();
}

QString CUpgradeDlg::StatusText() const
{
    return m_status->text();
}

void CUpgradeDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.drawPixmap(0, 0, 10, 32, m_frame[0]);
    p.drawPixmap(10, 0, w - 20, 32, m_frame[1]);
    p.drawPixmap(w - 11, 0, 10, 32, m_frame[2]);
    p.drawPixmap(0, h - 7, 6, 6, m_frame[3]);
    p.drawPixmap(6, h - 7, w - 12, 6, m_frame[4]);
    p.drawPixmap(w - 7, h - 7, 6, 6, m_frame[5]);
    // The body fills the space between the 32-pixel title strip and the 6-pixel bottom strip, so
    // on the 120-pixel window it covers rows 32 to 113.
    p.fillRect(0, 32, w, h - 6 - 32, QColor(233, 238, 241));
    p.setPen(QColor(146, 175, 198));
    p.drawLine(0, 32, 0, h - 7);
    p.drawLine(w - 2, 32, w - 2, h - 7);
}

void CUpgradeDlg::mousePressEvent(QMouseEvent* e)
{
    // Any point drags the window.
    m_dragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CUpgradeDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - m_dragFrom);
}
