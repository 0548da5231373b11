#pragma once
// The layout chooser (dialog 170): a borderless top-most window in the middle of the
// screen with the twelve layout buttons (page 1) or the four main-display buttons
// (page 2), made larger where a language's captions need it. It marks the current choice,
// works with the mouse and the keyboard, and after the given delay (2 s after a key)
// applies the marked button and hides; Escape hides it without applying. Applying posts the button's command id to the main window.
// While the pointer is on it the delay is held, so it never goes from under a user still
// finding an item; leaving it gives 2 s, as a key does.
// Created hidden by the main window's start-up timer; UI thread only.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <array>
#include <memory>

#include "client/panels/PanelWindow.h"

class CSkinButton;
class CTimerSet;
class ICommandTarget;
class IScreenList;

// What the chooser marks and enables, read from the main window each time it shows.
struct LayoutPopupState {
    bool manageRight = false;
    int layoutId = 0;
    bool chatHidden = false;
    int mainDisplay = 2;
    bool screenBroadcast = false;
    bool mediaShare = false;
    int outputMode = 0;  // what the second monitor shows (0 nothing)
};

class ILayoutPopupHost {
public:
    virtual LayoutPopupState PopupState() = 0;
    // The device settings dialog gives way to the chooser.
    virtual void HideDeviceDialog() = 0;

protected:
    ~ILayoutPopupHost() = default;
};

class CDlgLayoutPopup : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 170;
    static constexpr int kPageLayouts = 1, kPageMainDisplay = 2;
    static constexpr UINT kFirstLayoutId = 32900;       // 32900..32911
    static constexpr UINT kFirstMainDisplayId = 32842;  // 32842..32845
    static constexpr int kLayoutButtons = 12, kMainDisplayButtons = 4;
    static constexpr int kApplyTimer = 999, kFocusTimer = 998;
    static constexpr int kKeyDelayMs = 2000;
    // The buttons' least size; a page's buttons grow alike to hold their captions, which
    // break only between words and keep kCaptionMargin from the sides.
    static constexpr int kButtonWidth = 116, kButtonHeight = 80;
    static constexpr int kCaptionMargin = 4;

    // parent: the main window, which takes the commands and answers PopupState unless
    // SetHost / SetCommandTarget name others.
    explicit CDlgLayoutPopup(QWidget* parent = nullptr);
    ~CDlgLayoutPopup() override;

    void SetHost(ILayoutPopupHost* host) { m_host = host; }
    void SetCommandTarget(ICommandTarget* target) { m_target = target; }
    void SetScreens(const IScreenList* screens) { m_screens = screens; }

    // The control panel's entry: page 1 or 2, hidden again after seconds.
    void ShowPage(int page, int seconds);
    void UpdateLanguage() override;
    void UpdateSkin() override;

    int Page() const { return m_page; }
    // The button of a command id (32900..32911, 32842..32845), or null.
    CSkinButton* Button(UINT id) const;
    const QFont& PopupFont() const { return m_font; }
    // Where the green focus frame is drawn; empty when none.
    QRect FocusFrame() const;
    // The pop-up font from the UI font: three pixels taller, 500 lighter, the weight kept
    // in the range a font can have (0 being the default weight).
    static QFont MakePopupFont(const QFont& ui);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetPage(int page, bool show);
    // Sizes the page's buttons to their captions, places them and sizes the chooser.
    void PlaceButtons();
    // In the middle of the first screen.
    void Centre();
    void UpdateStates(int page);
    void ApplyFocused();
    void OnTimer(int id);
    // True when the key is used up here.
    bool OnKey(int key);
    bool PointerOver() const;
    ILayoutPopupHost* Host();
    ICommandTarget* Target();
    QWidget* FocusedButton() const;

    std::array<CSkinButton*, kLayoutButtons> m_layout{};
    std::array<CSkinButton*, kMainDisplayButtons> m_display{};
    int m_page = 0;
    QFont m_font;
    bool m_frameShown = false;
    bool m_pointerOver = false;  // entered, not yet left
    CTimerSet* m_timers;
    ILayoutPopupHost* m_host = nullptr;
    ICommandTarget* m_target = nullptr;
    const IScreenList* m_screens;
    class MainHost;
    std::unique_ptr<MainHost> m_mainHost;
};
