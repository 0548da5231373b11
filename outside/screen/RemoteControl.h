#pragma once
// The screen-sharing session (IRemoteControl) over qtcpc. One link thread owns the
// connection: it connects and logs in, reconnects after a lost link (retrying every
// kRetryMs; longer and longer while another session holds the user id, which it reports
// once), captures and sends the own screen at its pace, decodes the viewed user's
// pictures into the view target and plays the input events of the viewers the sharer
// allowed into the injector (mouse events only inside the picture last sent; keys and
// buttons they hold are let go when their right ends, when they go and when sending
// stops). After a lost link it logs in with its session's secret, so the server gives it
// back its session and the rights that go with it; a server that no longer knows the
// session (a restart) gives a new one, and the rights this sharer gave are reported ended. Pictures shown are bounded in size and in how often their size changes, also
// across views of the same sender.
// The UI thread's calls only change the shared state under m_lock or queue messages
// for the link thread; the notify and the target are called without the lock held.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outside/screen/IInputInjector.h"
#include "outside/screen/IRemoteControl.h"
#include "outside/screen/IScreenSource.h"
#include "outside/screen/ScreenDecoder.h"
#include "outside/screen/ScreenEncoder.h"
#include "outside/screen/ScreenSizeGate.h"
#include "platform/Clock.h"

class IScreenPlayTarget;
struct RcMessage;

class CRemoteControl final : public IRemoteControl {
public:
    static constexpr int kFrameIntervalMs = 100;
    static constexpr int kRetryMs = 500;
    // While another session holds the user id, retries wait twice as long each time, up to this.
    static constexpr std::uint32_t kMaxRetryMs = 8000;

    // Either may be null: no screen to send, no events to play. clock null: the default
    // clock (the pace of picture size changes and of retries while the id is taken).
    CRemoteControl(std::unique_ptr<IScreenSource> source, std::unique_ptr<IInputInjector> injector,
                   qv::IClock* clock = nullptr);
    ~CRemoteControl();
    CRemoteControl(const CRemoteControl&) = delete;
    CRemoteControl& operator=(const CRemoteControl&) = delete;

    BOOL Login(const char* server, WORD port, WORD userId, DWORD password, IRemoteControlNotify* notify) override;
    void Logout() override;
    BOOL StartSend(RECT area, BOOL whole) override;
    void StopSend() override;
    void PauseSend(BOOL pause) override;
    void SetSendRect(RECT area) override;
    void SetRate(DWORD bitsPerSecond, DWORD keyIntervalMs) override;
    BOOL StartView(WORD userId, DWORD password, IScreenPlayTarget* window, COLORREF background, BOOL control) override;
    BOOL ResumeView() override;
    void StopView(BOOL clear) override;
    void ShowView(int command) override;
    void SetViewRect(IScreenPlayTarget* window, RECT area) override;
    void EnableControl(BYTE enable) override;
    void SendInput(UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetColorMode(BOOL trueColor) override;
    void SetViewKey(DWORD key) override;
    void AllowInput(WORD viewer, BOOL allow) override;
    BOOL IsInputAllowed(WORD viewer) override;

    // Pictures of the viewed user decoded so far, shown or not.
    int PicturesDecoded() const { return m_decodedCount.load(); }

private:
    using Bytes = std::vector<std::uint8_t>;
    using Clock = std::chrono::steady_clock;

    void Run();
    // Connects and logs in; the login answer's result, or -1 when the server is unreachable.
    // resumed: the server gave back the session of the secret presented.
    int Connect(bool& resumed);
    // A new session after a lost link: the rights given on the old one are gone.
    void EndRightsOfLostSession();
    // Waits until the clock's tick reaches due, or until Logout; false on Logout.
    bool WaitUntilTick(std::uint32_t due);
    void Drop();
    bool SendNow(const Bytes& message);
    void Handle(const RcMessage& message);
    // The view of that sender (0: whoever is viewed) ended at the server: reported as a lost
    // view link, and only a new StartView views again.
    void EndView(WORD sender);
    void ShowPicture();
    // After ShowView shows the window again: the picture of the current view, if any.
    void ShowHeldPicture();
    void CaptureAndSend();
    void Tell(int what, int value, int detail = 0);
    void PlayInput(const RcMessage& message);
    // Releases what the viewer (or every viewer) holds pressed.
    void LetGo(WORD viewer);
    void LetGoAll();
    void LetGoQueued();

    const std::unique_ptr<IScreenSource> m_source;
    const std::unique_ptr<IInputInjector> m_injector;
    qv::IClock& m_clock;
    std::thread m_thread;  // UI thread only

    std::mutex m_lock;  // guards the members down to m_busy
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_stop = false;
    std::string m_server;
    WORD m_port = 0, m_user = 0;
    DWORD m_password = 0;
    IRemoteControlNotify* m_notify = nullptr;
    std::deque<Bytes> m_outbox;
    // Sending.
    bool m_sending = false, m_paused = false, m_whole = true, m_keyWanted = true;
    RECT m_area;
    DWORD m_bitsPerSecond = 0, m_keyIntervalMs = 10000;
    std::uint64_t m_sendEpoch = 0;  // a new StartSend (report it established again)
    DWORD m_viewKey = 0;
    std::set<WORD> m_steering;  // viewers allowed to steer while sending
    std::vector<WORD> m_letGo;  // viewers whose right ended: release what they hold
    bool m_letGoAll = false;    // sending stopped: release everything
    // Viewing.
    bool m_viewing = false, m_shown = true, m_control = false, m_trueColor = true;
    // StopView(FALSE) stopped the view: ResumeView takes it up again, into m_lastTarget.
    bool m_resumable = false;
    IScreenPlayTarget* m_lastTarget = nullptr;
    // The view was shown again: the picture decoded while it was hidden goes to it.
    bool m_showAgain = false;
    WORD m_viewUser = 0;
    DWORD m_viewPassword = 0;
    IScreenPlayTarget* m_target = nullptr;
    COLORREF m_background = 0;
    std::uint64_t m_viewEpoch = 0;  // a new subscription (start decoding afresh)
    int m_busy = 0;                 // calls into the target or the notify in progress

    // The link thread's own state.
    std::uint32_t m_handle = 0;
    std::uint64_t m_secret = 0;        // the server's secret of this session (0: none yet)
    std::uint32_t m_answeredTick = 0;  // when the last login answer came (retries count from it)
    std::uint64_t m_publishedEpoch = 0, m_reportedEpoch = 0, m_decodedEpoch = 0;
    bool m_published = false;
    // Allows sent on this link that the server has not answered, per viewer.
    std::map<WORD, int> m_allowsUnanswered;
    int m_viewsUnanswered = 0;  // views sent on this link that the server has not answered
    CScreenEncoder m_encoder;
    CScreenDecoder m_decoder;
    std::atomic<int> m_decodedCount{0};
    ScreenImage m_grab;
    ScreenImage m_shownPicture;
    int m_sentLeft = 0, m_sentTop = 0, m_sentWidth = 0, m_sentHeight = 0;
    // Per viewer, the key or button events that would release what it holds pressed.
    std::map<WORD, std::set<std::pair<std::uint32_t, std::uint32_t>>> m_held;
    int m_pointerX = 0, m_pointerY = 0;
    std::set<WORD> m_refusedViewers;  // logged once each
    CScreenSizeGate m_sizeGate;
    WORD m_gatedUser = 0;  // whose pictures the gate counts
    Clock::time_point m_nextFrame{}, m_lastKey{};
};
