/*
 * Shows the room-switch dialog and drives the switch with a timer that fires every kTimerMs and
 * steps through a small state machine in OnTimer. The first state waits for the old process to
 * end, and ends it by force once kEndLimitMs has passed since construction. The next state spawns
 * the client with the password on its standard input. The last waits up to kAnswerLimitMs for a
 * named event whose name the client gets as its last argument. Every reach outside the window goes
 * through Hooks, and each status change is logged and reported to the optional listener.
 */
#include "tools/confswitch/CRoomhopDlg.h"

#include <QBitmap>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <fstream>

#include "common/NamedEvent.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/UiFont.h"
#include "tools/confswitch/RoomhopArt.h"
#include "tools/upgrade/CLinkButton.h"

namespace {

// A process that has ended but is not yet reaped by its parent (a zombie) counts as ended:
// it will never go away while its parent, maybe an earlier room switch, still waits.
bool Running(int pid)
{
    if (!qv::ProcessExists(pid))
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // An unreadable or empty stat file leaves the process counted as running.
    if (!std::getline(stat, line))
        return true;
    // The state letter sits two characters after the last ')', because the command name in
    // parentheses may itself hold ')'. For "12 (a) b) Z 1" the last ')' is followed by " Z", so
    // the result is false. A line with no ')' or too short to hold the letter counts as running.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

QLabel* MakeLabel(QWidget* parent, int id)
{
    auto* label = new QLabel(parent);
    SetCtrlId(label, id);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    // The message is the chair's own text: shown as it stands, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

}  // namespace

// Defaults wire each hook to the real call; clock stays null, so the constructor falls back to the
// default clock.
CRoomhopDlg::Hooks::Hooks()
    : processRunning(Running),
      terminate(qv::TerminateProcess),
      spawn([](const std::string& program, const std::vector<std::string>& args, const qv::SpawnOptions& options) {
          return qv::SpawnProcess(program, args, options);
      }),
      eventExists(CNamedEvent::Exists)
{}

// The event name is "E" plus this program's own pid, for example "E4321"; it reaches the client
// through ClientArgs and OnTimer polls for it. m_clock is bound once here, so a clock given in
// hooks must outlive the dialog.
CRoomhopDlg::CRoomhopDlg(const ST_ROOMHOP_ARGS& args, std::string clientPath, int ownPid, Hooks hooks, bool runTimer,
                         QWidget* parent)
    : QDialog(parent),
      m_args(args),
      m_clientPath(std::move(clientPath)),
      m_eventName("E" + std::to_string(ownPid)),
      m_hooks(std::move(hooks)),
      m_clock(m_hooks.clock ? *m_hooks.clock : qv::DefaultClock())
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setProperty("dialogId", kDialogId);
    setWindowIcon(QIcon(RoomhopBitmap(128)));
    setWindowTitle(Lang("IDS_TCTITLE"));

    m_status = MakeLabel(this, 1000);
    m_title = MakeLabel(this, 1001);
    m_message = MakeLabel(this, 1002);
    m_title->setText(Lang("IDS_TCTITLE"));
    m_message->setText(QString::fromStdString(m_args.strPromptMsg));
    m_status->setText(Lang("IDS_TCEXIT1"));

    m_background = RoomhopBitmap(130);
    setFixedSize(300, 130);
    // The mask keeps only the pixels painted color1, a rounded rectangle over the 300 by 130
    // window, so the corners outside it are neither drawn nor clickable.
    QBitmap region(size());
    region.fill(Qt::color0);
    {
        QPainter painter(&region);
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::color1);
        painter.drawRoundedRect(QRect(0, 0, 299, 129), 12.5, 12.5);
    }
    setMask(region);

    m_ok = new CLinkButton(this);
    SetCtrlId(m_ok, 1003);
    CLinkButton::SetBitmapSource(RoomhopBitmap);
    m_ok->SetBitmaps(132, RGB(255, 0, 0), 131, RGB(255, 0, 0));
    m_ok->SetTransparent(true);
    m_ok->SetColor(CLinkButton::COLOR_FG_OUT, RGB(40, 86, 146), false);
    m_ok->SetColor(CLinkButton::COLOR_FG_IN, RGB(230, 120, 20), false);
    m_ok->SetColor(CLinkButton::COLOR_FG_FOCUS, RGB(40, 86, 146), false);
    m_ok->setText(Lang("IDS_POPOK"));
    m_ok->setFont(g_fontUI);
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);

    m_title->setGeometry(10, 5, 150, 20);
    m_message->setGeometry(40, 35, 225, 40);
    // With no message the status moves up from y 78 to y 60, into the space the message would
    // take.
    if (m_args.strPromptMsg.empty())
        m_status->setGeometry(40, 60, 250, 40);
    else
        m_status->setGeometry(40, 78, 250, 40);
    m_ok->setGeometry(230, 100, 55, 22);
    QFont title(QStringLiteral("Verdana"));
    title.setPixelSize(16);
    title.setWeight(QFont::Bold);
    m_title->setFont(title);
    m_title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_message->setFont(g_fontUI);
    m_status->setFont(g_fontUI);
    m_message->setStyleSheet(QStringLiteral("background: transparent;"));
    m_status->setStyleSheet(QStringLiteral("background: transparent;"));

    WriteTrace("Roomhop: %s | %s\n", m_args.strPromptMsg.c_str(), m_status->text().toUtf8().constData());
    // The end limit for the old process counts from this tick, taken before the timer starts.
    m_startTick = m_clock.TickMs();
    m_timer = new QTimer(this);
    m_timer->setInterval(static_cast<int>(kTimerMs));
    connect(m_timer, &QTimer::timeout, this, &CRoomhopDlg::OnTimer);
    if (runTimer)
        m_timer->start();
}

CRoomhopDlg::~CRoomhopDlg() = default;

bool CRoomhopDlg::TimerRunning() const
{
    // Follows the state, not the QTimer, so with runTimer false it still reports true until the
    // state reaches kDone.
    return m_state != kDone;
}

QString CRoomhopDlg::TitleText() const
{
    return m_title->text();
}

QString CRoomhopDlg::MessageText() const
{
    return m_message->text();
}

QString CRoomhopDlg::StatusText() const
{
    return m_status->text();
}

void CRoomhopDlg::SetStatus(const char* key)
{
    m_status->setText(Lang(key));
    WriteTrace("Roomhop: %s\n", m_status->text().toUtf8().constData());
    m_status->update();
    // The listener runs after the label holds its new text and an update is queued.
    if (m_statusListener)
        m_statusListener();
}

void CRoomhopDlg::OnTimer()
{
    switch (m_state) {
    case kWaitOld:
        // Once the limit has passed, terminate is called again on every tick while the old process
        // lives; the state moves on only after it has ended.
        if (m_hooks.processRunning(m_args.nProcessID)) {
            if (m_clock.TickMs() - m_startTick > kEndLimitMs)
                m_hooks.terminate(m_args.nProcessID);
            return;
        }
        // Spawning waits for the next tick, so the new status is set and logged first.
        m_state = kStartClient;
        SetStatus("IDS_TCEXIT2");
        return;
    case kStartClient: {
        qv::SpawnOptions options;
        // The password reaches the client on a pipe, never on its command line.
        options.stdinData = std::string(m_args.szUserPassw) + "\n";
        const int pid = m_hooks.spawn(m_clientPath, ClientArgs(m_args, m_eventName), options);
        // The password copy in the options is overwritten with zeros as soon as spawn returns,
        // whether or not the start worked.
        std::fill(options.stdinData->begin(), options.stdinData->end(), '\0');
        // A pid of zero or less counts as a failed start and ends the switch.
        if (pid > 0) {
            m_clientTick = m_clock.TickMs();
            m_state = kWaitNew;
            return;
        }
        m_state = kDone;
        m_timer->stop();
        SetStatus("IDS_TCEXIT4");
        return;
    }
    case kWaitNew:
        // Both checks run on the same tick, so when the event appears just as the limit passes,
        // the status ends as IDS_TCEXIT3.
        if (m_clock.TickMs() - m_clientTick > kAnswerLimitMs) {
            m_state = kDone;
            SetStatus("IDS_TCEXIT5");
        }
        if (m_hooks.eventExists(m_eventName)) {
            m_state = kDone;
            SetStatus("IDS_TCEXIT3");
        }
        if (m_state == kDone)
            m_timer->stop();
        return;
    // Only kDone reaches here, and the timer is stopped again.
    default: m_timer->stop(); return;
    }
}

void CRoomhopDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void CRoomhopDlg::mousePressEvent(QMouseEvent* event)
{
    // The press stores the cursor's offset from the window's top-left corner. Each move with the
    // left button held keeps that offset, so the frameless window can be dragged.
    if (event->button() == Qt::LeftButton)
        m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CRoomhopDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragFrom);
}
