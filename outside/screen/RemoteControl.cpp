#include "outside/screen/RemoteControl.h"

#include <algorithm>
#include <utility>

#include "common/TraceLog.h"
#include "outside/screen/IRemoteControlNotify.h"
#include "outside/screen/IScreenPlayTarget.h"
#include "outside/screen/RemoteControlProtocol.h"
#include "outside/screen/ScreenFormat.h"
#include "platform/qtcpc/qtcpc.h"

namespace {

constexpr int kLoginWaitSeconds = 10;
constexpr int kIdleWaitMs = 20;  // how soon a queued message or a stop is seen
constexpr int kShowCommand = 5;

bool IsMouse(std::uint32_t message)
{
    return message >= kRcMouseMove && message <= kRcMouseWheel;
}

// Virtual keys are one byte; anything above is not a key a viewer's keyboard sends.
constexpr std::uint32_t kLastVirtualKey = 0xFE;

// The event that releases a press, or 0 when the event presses nothing.
std::uint32_t ReleaseOf(std::uint32_t message)
{
    switch (message) {
    case kRcKeyDown: return kRcKeyUp;
    case kRcLButtonDown: return kRcLButtonUp;
    case kRcRButtonDown: return kRcRButtonUp;
    case kRcMButtonDown: return kRcMButtonUp;
    default: return 0;
    }
}

bool IsRelease(std::uint32_t message)
{
    return message == kRcKeyUp || message == kRcLButtonUp || message == kRcRButtonUp || message == kRcMButtonUp;
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// 256 colours: 3 bits red, 3 green, 2 blue, spread back over the whole range.
void ReduceColours(ScreenImage& picture)
{
    for (std::size_t i = 0; i + 3 < picture.bgrx.size(); i += 4) {
        std::uint8_t* p = &picture.bgrx[i];
        p[0] = static_cast<std::uint8_t>((p[0] >> 6) * 0x55);
        p[1] = static_cast<std::uint8_t>((p[1] >> 5) * 0x49 >> 1);
        p[2] = static_cast<std::uint8_t>((p[2] >> 5) * 0x49 >> 1);
    }
}

}  // namespace

CRemoteControl::CRemoteControl(std::unique_ptr<IScreenSource> source, std::unique_ptr<IInputInjector> injector,
                               qv::IClock* clock)
    : m_source(std::move(source)),
      m_injector(std::move(injector)),
      m_clock(clock != nullptr ? *clock : qv::DefaultClock())
{}

CRemoteControl::~CRemoteControl()
{
    Logout();
}

BOOL CRemoteControl::Login(const char* server, WORD port, WORD userId, DWORD password, IRemoteControlNotify* notify)
{
    if (server == nullptr || notify == nullptr || m_thread.joinable())
        return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_server = server;
        m_port = port;
        m_user = userId;
        m_password = password;
        m_notify = notify;
        m_stop = false;
    }
    m_secret = 0;  // a new session
    m_thread = std::thread([this] { Run(); });
    return TRUE;
}

void CRemoteControl::Logout()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_sending = false;
        m_viewing = false;
        m_resumable = false;
        m_target = nullptr;
        m_lastTarget = nullptr;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    m_outbox.clear();
    m_notify = nullptr;
}

BOOL CRemoteControl::StartSend(RECT area, BOOL whole)
{
    if (!m_source)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop || !m_thread.joinable())
        return FALSE;
    m_whole = whole != FALSE && Empty(area);
    m_area = area;
    if (!m_steering.empty())
        m_letGoAll = true;
    m_steering.clear();
    // Publishing again keeps the rights at the server: a new start ends them there too.
    if (m_sending)
        m_outbox.push_back(RcBare(kRcUnpublish));
    // Queued, so that an allow made right after goes after it.
    m_outbox.push_back(RcPublish(m_viewKey));
    m_sending = true;
    m_paused = false;
    m_keyWanted = true;
    ++m_sendEpoch;
    return TRUE;
}

void CRemoteControl::SetViewKey(DWORD key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_viewKey == key)
        return;
    m_viewKey = key;
    // Published again with the new key, which also drops the viewers of the old one.
    if (m_sending) {
        ++m_sendEpoch;
        m_outbox.push_back(RcPublish(key));
    }
}

void CRemoteControl::AllowInput(WORD viewer, BOOL allow)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_sending || viewer == 0)
        return;
    const bool changed = allow ? m_steering.insert(viewer).second : m_steering.erase(viewer) != 0;
    if (!changed)
        return;
    if (!allow)
        m_letGo.push_back(viewer);
    m_outbox.push_back(RcAllowInput(viewer, allow != FALSE));
}

BOOL CRemoteControl::IsInputAllowed(WORD viewer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_steering.count(viewer) != 0 ? TRUE : FALSE;
}

void CRemoteControl::StopSend()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_sending)
        return;
    m_sending = false;
    m_steering.clear();
    m_letGoAll = true;
    ++m_sendEpoch;
    m_outbox.push_back(RcBare(kRcUnpublish));
}

void CRemoteControl::PauseSend(BOOL pause)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_paused = pause != FALSE;
}

void CRemoteControl::SetSendRect(RECT area)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (Empty(area))
        return;
    m_area = area;
    m_whole = false;
}

void CRemoteControl::SetRate(DWORD bitsPerSecond, DWORD keyIntervalMs)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bitsPerSecond = bitsPerSecond;
    m_keyIntervalMs = keyIntervalMs;
}

BOOL CRemoteControl::StartView(WORD userId, DWORD password, IScreenPlayTarget* window, COLORREF background, BOOL)
{
    if (userId == 0 || window == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop || !m_thread.joinable())
        return FALSE;
    m_viewing = true;
    m_viewUser = userId;
    m_viewPassword = password;
    m_target = window;
    m_lastTarget = window;
    m_resumable = false;
    m_background = background;
    m_control = false;
    ++m_viewEpoch;
    m_outbox.push_back(RcView(userId, password));
    return TRUE;
}

BOOL CRemoteControl::ResumeView()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stop)
        return FALSE;
    if (!m_viewing) {
        if (!m_resumable || m_lastTarget == nullptr)
            return FALSE;
        m_viewing = true;
        m_resumable = false;
        m_target = m_lastTarget;
    }
    ++m_viewEpoch;
    m_outbox.push_back(RcView(m_viewUser, m_viewPassword));
    return TRUE;
}

void CRemoteControl::StopView(BOOL clear)
{
    IScreenPlayTarget* target = nullptr;
    COLORREF background = 0;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_viewing)
            m_outbox.push_back(RcBare(kRcUnview));
        target = m_target;
        background = m_background;
        // Without clearing, the view may be taken up again once the link is back.
        m_resumable = clear == FALSE && (m_viewing || m_resumable);
        m_viewing = false;
        m_control = false;
        m_target = nullptr;
        // The link thread may be handing the target a picture right now.
        m_idle.wait(lock, [this] { return m_busy == 0; });
    }
    if (clear && target != nullptr)
        target->ClearScreen(background);
}

void CRemoteControl::ShowView(int command)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const bool shown = command == kShowCommand;
    // A whole picture that came while the window was hidden may be the last one for a
    // while: an unchanging screen sends nothing more.
    if (shown && !m_shown)
        m_showAgain = true;
    m_shown = shown;
}

void CRemoteControl::SetViewRect(IScreenPlayTarget*, RECT)
{
    // The view window scales the picture into itself.
}

void CRemoteControl::EnableControl(BYTE enable)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_control = enable != 0;
}

void CRemoteControl::SendInput(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_viewing || !m_control)
        return;
    m_outbox.push_back(RcInput(message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)));
}

void CRemoteControl::SetColorMode(BOOL trueColor)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_trueColor = trueColor != FALSE;
}

// ---------------------------------------------------------------- the link thread

void CRemoteControl::Tell(int what, int value, int detail)
{
    IRemoteControlNotify* notify = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        notify = m_notify;
    }
    if (notify == nullptr)
        return;
    switch (what) {
    case 0: notify->OnLogin(value); break;
    case 1: notify->OnLogout(value); break;
    case 2: notify->OnLinkStatus(value, 0); break;
    default: notify->OnControlStatus(value, detail); break;
    }
}

int CRemoteControl::Connect(bool& resumed)
{
    resumed = false;
    std::string server;
    WORD port = 0, user = 0;
    DWORD password = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        server = m_server;
        port = m_port;
        user = m_user;
        password = m_password;
    }
    m_handle = qtcpc_CreateSocket();
    if (m_handle == 0)
        return -1;
    // With a secret, the session of before is asked back (only a server that gave one).
    const bool resume = m_secret != 0;
    if (qtcpc_Connect(m_handle, server.c_str(), port) == 0 ||
        !SendNow(resume ? RcResume(user, password, m_secret) : RcLogin(user, password))) {
        Drop();
        return -1;
    }
    std::uint8_t answer[16];
    RcMessage message;
    const auto next = [&](std::uint8_t type) {
        const int n = qtcpc_RecvTimeout(m_handle, answer, sizeof answer, kLoginWaitSeconds);
        if (n < 0 && resume)
            m_secret = 0;  // a server that does not take a resume lets the link go
        return n > 0 && ParseRcMessage(answer, static_cast<std::size_t>(n), message) && message.type == type;
    };
    if (!next(kRcLoginAnswer)) {
        Drop();
        return -1;
    }
    const int result = message.result;
    m_answeredTick = m_clock.TickMs();
    if (result != kRcOk) {
        Drop();
        return result;
    }
    // A plain login's session message is taken with the rest (a server may send none).
    if (resume) {
        if (!next(kRcSession)) {
            Drop();
            return -1;
        }
        m_secret = message.secret;
        resumed = message.resumed;
    }
    return result;
}

void CRemoteControl::EndRightsOfLostSession()
{
    std::vector<WORD> ended;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An allow still queued is a new grant, for the new session to carry.
        const auto queued = [this](WORD viewer) {
            return std::any_of(m_outbox.begin(), m_outbox.end(), [viewer](const Bytes& m) {
                RcMessage allow;
                return m[0] == kRcAllowInput && ParseRcMessage(m.data(), m.size(), allow) && allow.allow &&
                       allow.user == viewer;
            });
        };
        for (auto it = m_steering.begin(); it != m_steering.end();) {
            if (queued(*it)) {
                ++it;
                continue;
            }
            ended.push_back(*it);
            it = m_steering.erase(it);
        }
    }
    LetGoAll();
    for (WORD viewer : ended)
        Tell(3, kControlRightEnded, viewer);
}

void CRemoteControl::Drop()
{
    if (m_handle != 0) {
        qtcpc_Disconnect(m_handle);
        qtcpc_CloseSocket(&m_handle);
        m_handle = 0;
    }
    m_published = false;
    m_publishedEpoch = 0;
    m_reportedEpoch = 0;
    m_allowsUnanswered.clear();  // a new link answers only what it carries
    m_viewsUnanswered = 0;
}

bool CRemoteControl::SendNow(const Bytes& message)
{
    if (qtcpc_Send(m_handle, message.data(), static_cast<int>(message.size())) != static_cast<int>(message.size()))
        return false;
    if (RcMessage sent; message[0] == kRcAllowInput && ParseRcMessage(message.data(), message.size(), sent))
        ++m_allowsUnanswered[sent.user];
    if (message[0] == kRcView)
        ++m_viewsUnanswered;
    return true;
}

bool CRemoteControl::WaitUntilTick(std::uint32_t due)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_stop)
            return false;
        const std::int32_t left = qv::TickDiff(due, m_clock.TickMs());
        if (left <= 0)
            return true;
        // In slices: a clock that is not the system's moves on its own terms.
        m_wake.wait_for(lock, std::chrono::milliseconds(std::min(left, kIdleWaitMs)));
    }
}

void CRemoteControl::Run()
{
    bool everLoggedIn = false;
    bool failureTold = false;
    bool takenTold = false;
    std::uint32_t takenRetryMs = kRetryMs;
    Bytes buffer(kMaxScreenRecord + 64);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop)
                break;
        }
        if (m_handle == 0) {
            bool resumed = false;
            const int result = Connect(resumed);
            if (result == kRcOk) {
                m_encoder.Reset();
                if (everLoggedIn && !resumed)
                    EndRightsOfLostSession();
                Tell(0, everLoggedIn ? 1 : 0);
                bool viewing = false;
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    viewing = m_viewing || m_resumable;
                    m_keyWanted = true;
                }
                if (everLoggedIn && viewing)
                    Tell(2, 1);
                everLoggedIn = true;
                failureTold = false;
                takenTold = false;
                takenRetryMs = kRetryMs;
            } else if (result == kRcInUse && everLoggedIn) {
                // Another session holds the id (the server gives a live session back to its
                // own secret): the user hears it at once, the session tries again quietly,
                // each time waiting longer, and says so when it is back in.
                if (!std::exchange(takenTold, true))
                    Tell(0, kLoginIdTaken);
                if (!WaitUntilTick(m_answeredTick + takenRetryMs))
                    break;
                takenRetryMs = std::min(takenRetryMs * 2, kMaxRetryMs);
                continue;
            } else if (result > 0) {
                Tell(0, kLoginRefused);
                Tell(1, kLoginRefused);
                break;
            } else {
                if (!failureTold && !everLoggedIn)
                    Tell(0, kLoginNoServer);
                failureTold = true;
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait_for(lock, std::chrono::milliseconds(kRetryMs), [this] { return m_stop; });
                continue;
            }
        }

        // What the UI thread queued, then the own screen's next picture.
        LetGoQueued();
        ShowHeldPicture();
        std::deque<Bytes> outbox;
        bool sending = false;
        std::uint64_t epoch = 0;
        DWORD viewKey = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            outbox.swap(m_outbox);
            sending = m_sending;
            epoch = m_sendEpoch;
            viewKey = m_viewKey;
            // A picture size refused for its pace: a whole picture once one may come.
            if (m_viewing && m_sizeGate.WantsKeyPicture(m_clock.TickMs()))
                outbox.push_back(RcView(m_viewUser, m_viewPassword));
        }
        bool broken = false, published = false;
        for (const Bytes& message : outbox) {
            broken = broken || !SendNow(message);
            published = published || message[0] == kRcPublish;
        }
        if (!sending) {
            m_published = false;
        } else if (published || m_publishedEpoch != epoch) {
            m_publishedEpoch = epoch;
            m_published = false;
            // Again after a new link. The rights given stay with the session at the server:
            // never sent again, where they would go to whoever holds a viewer's id by then.
            if (!published)
                broken = broken || !SendNow(RcPublish(viewKey));
        }
        if (!broken && m_published)
            CaptureAndSend();

        int waitMs = kIdleWaitMs;
        if (m_published) {
            const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(m_nextFrame - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<long long>(due, 1, kIdleWaitMs));
        }
        const int n =
            broken ? -1 : qtcpc_RecvTimeoutEx(m_handle, buffer.data(), static_cast<int>(buffer.size()), 0, waitMs);
        if (n < 0) {
            bool viewing = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                viewing = m_viewing;
                m_outbox.clear();
            }
            Drop();
            if (viewing)
                Tell(2, 2);
            continue;
        }
        RcMessage message;
        if (n > 0 && ParseRcMessage(buffer.data(), static_cast<std::size_t>(n), message))
            Handle(message);
    }
    // Nothing of this session is to wait for a return.
    if (m_handle != 0)
        SendNow(RcBare(kRcLogout));
    Drop();
    LetGoAll();
}

void CRemoteControl::Handle(const RcMessage& message)
{
    switch (message.type) {
    case kRcPublishAnswer:
        if (message.result == kRcOk && !m_published) {
            m_published = true;
            m_nextFrame = Clock::now();
            if (m_reportedEpoch != m_publishedEpoch) {
                m_reportedEpoch = m_publishedEpoch;
                Tell(3, 3);
            }
        }
        break;
    case kRcKeyRequest: {
        std::lock_guard<std::mutex> lock(m_lock);
        m_keyWanted = true;
        break;
    }
    case kRcScreenFrom: {
        std::uint64_t epoch = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_viewing || message.user != m_viewUser)
                return;
            epoch = m_viewEpoch;
        }
        if (m_decodedEpoch != epoch) {
            m_decodedEpoch = epoch;
            m_decoder.Reset();
            // The gate lasts across views of one sender: starting his view again must not
            // buy his pictures another burst of size changes.
            if (message.user != m_gatedUser) {
                m_gatedUser = message.user;
                m_sizeGate.Reset();
            }
        }
        const ScreenImage& shown = m_decoder.Picture();
        if (!m_sizeGate.Admit(message.recordId, message.record, message.recordLength, shown.width, shown.height,
                              m_clock.TickMs()))
            return;
        if (m_decoder.PlayData(message.recordId, message.record, message.recordLength)) {
            ++m_decodedCount;
            ShowPicture();
        }
        break;
    }
    case kRcInputFrom: PlayInput(message); break;
    case kRcViewerGone: LetGo(message.user); break;
    case kRcAllowTaken:
        if (const auto it = m_allowsUnanswered.find(message.user); it != m_allowsUnanswered.end() && --it->second == 0)
            m_allowsUnanswered.erase(it);
        break;
    case kRcRightEnded: {
        // Sent before the server took an allow still unanswered: that newer allow stands.
        if (m_allowsUnanswered.count(message.user) != 0)
            break;
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ended = m_steering.erase(message.user) != 0;
        }
        LetGo(message.user);
        if (ended)
            Tell(3, kControlRightEnded, message.user);
        break;
    }
    case kRcSession: m_secret = message.secret; break;
    case kRcViewAnswer:
        // The latest view found nobody under the id: the view has ended, as below (an
        // earlier view's answer says nothing of a later one).
        if (m_viewsUnanswered > 0 && --m_viewsUnanswered == 0 && message.result == kRcNotThere)
            EndView(0);
        break;
    case kRcViewEnded: EndView(message.user); break;
    default: break;  // a sender gone needs nothing: the view waits for pictures
    }
}

void CRemoteControl::EndView(WORD sender)
{
    // The session viewed is gone for good: whoever holds the id now is not viewed without a
    // new StartView, not even on a ResumeView after a lost link.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_viewing || (sender != 0 && sender != m_viewUser))
            return;
        m_viewing = false;
        m_resumable = false;
        m_control = false;
        m_target = nullptr;
    }
    Tell(2, 2);
}

void CRemoteControl::PlayInput(const RcMessage& message)
{
    if (!m_published || !m_injector)
        return;
    const WORD viewer = message.user;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_steering.count(viewer) == 0) {
            if (m_refusedViewers.insert(viewer).second)
                WriteTrace("CRemoteControl: input from viewer %u, who may not steer, dropped\n", viewer);
            return;
        }
    }
    int x = 0, y = 0;
    if (IsMouse(message.message)) {
        // Inside the picture last sent, nowhere else on the screen.
        const int px = static_cast<int>(message.lParam & 0xFFFF);
        const int py = static_cast<int>((message.lParam >> 16) & 0xFFFF);
        if (px >= m_sentWidth || py >= m_sentHeight)
            return;
        x = m_sentLeft + px;
        y = m_sentTop + py;
        m_pointerX = x;
        m_pointerY = y;
    } else if (message.message != kRcKeyDown && message.message != kRcKeyUp) {
        return;
    } else if (message.wParam == 0 || message.wParam > kLastVirtualKey) {
        return;
    }
    const std::uint32_t code = message.message == kRcKeyDown || message.message == kRcKeyUp ? message.wParam : 0;
    if (const std::uint32_t release = ReleaseOf(message.message); release != 0)
        m_held[viewer].insert({release, code});
    else if (IsRelease(message.message))
        m_held[viewer].erase({message.message, code});
    m_injector->Inject(message.message, message.wParam, x, y);
}

void CRemoteControl::LetGo(WORD viewer)
{
    const auto it = m_held.find(viewer);
    if (it == m_held.end())
        return;
    const auto held = std::move(it->second);
    m_held.erase(it);
    if (!m_injector)
        return;
    for (const auto& [release, code] : held)
        m_injector->Inject(release, code, m_pointerX, m_pointerY);
}

void CRemoteControl::LetGoAll()
{
    while (!m_held.empty())
        LetGo(m_held.begin()->first);
}

void CRemoteControl::LetGoQueued()
{
    std::vector<WORD> viewers;
    bool all = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        viewers.swap(m_letGo);
        all = std::exchange(m_letGoAll, false);
    }
    for (WORD viewer : viewers)
        LetGo(viewer);
    if (all)
        LetGoAll();
}

void CRemoteControl::ShowPicture()
{
    IScreenPlayTarget* target = nullptr;
    bool trueColor = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_target == nullptr || !m_shown)
            return;
        target = m_target;
        trueColor = m_trueColor;
        ++m_busy;
    }
    const ScreenImage* picture = &m_decoder.Picture();
    if (!trueColor) {
        m_shownPicture = *picture;
        ReduceColours(m_shownPicture);
        picture = &m_shownPicture;
    }
    target->PresentScreen(picture->bgrx.data(), picture->width, picture->height, static_cast<int>(picture->Stride()));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        --m_busy;
    }
    m_idle.notify_all();
}

void CRemoteControl::ShowHeldPicture()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!std::exchange(m_showAgain, false) || !m_viewing || m_decodedEpoch != m_viewEpoch)
            return;
    }
    if (m_decoder.Picture().width > 0)
        ShowPicture();
}

void CRemoteControl::CaptureAndSend()
{
    const auto now = Clock::now();
    if (now < m_nextFrame)
        return;
    bool paused = false, whole = true, key = false;
    RECT area;
    DWORD bitsPerSecond = 0, keyIntervalMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        paused = m_paused;
        whole = m_whole;
        area = m_area;
        bitsPerSecond = m_bitsPerSecond;
        keyIntervalMs = m_keyIntervalMs;
    }
    m_nextFrame = now + std::chrono::milliseconds(kFrameIntervalMs);
    int width = 0, height = 0;
    if (paused || !m_source->ScreenSize(width, height))
        return;
    int left = 0, top = 0, right = width, bottom = height;
    if (!whole) {
        left = std::max<int>(0, area.left);
        top = std::max<int>(0, area.top);
        right = std::min<int>(width, area.right);
        bottom = std::min<int>(height, area.bottom);
    }
    // No larger than a viewer shows.
    right = std::min(right, left + CScreenSizeGate::kMaxLiveWidth);
    bottom = std::min(bottom, top + CScreenSizeGate::kMaxLiveHeight);
    if (right <= left || bottom <= top)
        return;
    if (left != m_sentLeft || top != m_sentTop)
        key = true;
    if (keyIntervalMs != 0 && now - m_lastKey >= std::chrono::milliseconds(keyIntervalMs))
        key = true;
    if (!m_source->Grab(left, top, right - left, bottom - top, m_grab))
        return;
    {
        // Taken only now: a viewer's request that meets a paused or failed capture waits
        // for the next picture that goes.
        std::lock_guard<std::mutex> lock(m_lock);
        key = std::exchange(m_keyWanted, false) || key;
    }
    m_sentLeft = left;
    m_sentTop = top;
    m_sentWidth = right - left;
    m_sentHeight = bottom - top;
    if (key)
        m_lastKey = now;
    std::size_t sent = 0;
    bool broken = false;
    m_encoder.Encode(m_grab, key, [&](std::uint16_t id, const std::uint8_t* data, std::uint16_t length) {
        if (!broken)
            broken = !SendNow(RcScreen(id, data, length));
        sent += length;
    });
    if (broken) {
        // The picture's records did not all go: the next one must be whole.
        std::lock_guard<std::mutex> lock(m_lock);
        m_keyWanted = true;
    }
    // Keep to the rate: the next picture waits until these bytes have had their time.
    if (bitsPerSecond != 0) {
        const auto paceMs = static_cast<long long>(sent * 8 * 1000 / bitsPerSecond);
        m_nextFrame = std::max(m_nextFrame, now + std::chrono::milliseconds(paceMs));
    }
}
