#pragma once
// The control panel (dialog 229): the strip along the top of the main window with the logo,
// the menu bar and its five drop-down menus, the three window buttons and seven large
// buttons (speak, present, upload, main display, hide chat, full-screen layout, window
// layout). A member in a private chat group sees a leave button in place of speak. The
// menus' commands go to the main dialog (ICommandTarget); dragging the panel moves the
// main window. UI thread only.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <utility>
#include <vector>

#include "client/panels/PanelMenu.h"
#include "client/panels/PanelWindow.h"
#include "client/room/RoomRights.h"

class CMenuBar;
class CSkinButton;
class ICommandTarget;
class IConfCommand;
class IControlPanelHost;
class QMenu;

class CDlgControlPanel : public CPanelWindow {
    Q_OBJECT
public:
    static constexpr int kDialogId = 229;
    static constexpr int kMenuBarId = 11000;
    enum ControlId {
        kMinimise = 1102,
        kClose = 1103,
        kMaximise = 1108,
        kUpload = 1005,
        kLeaveGroup = 1188,
        kSpeak = 1006,
        kPresent = 1004,
        kHideChat = 1014,
        kWindowLayout = 1086,
        kFullScreen = 1087,
        kMainDisplay = 1007,
    };
    // The large buttons left to right.
    static constexpr int kLargeOrder[7] = {kSpeak,    kPresent,    kUpload,      kMainDisplay,
                                           kHideChat, kFullScreen, kWindowLayout};

    explicit CDlgControlPanel(QWidget* parent);
    ~CDlgControlPanel() override;

    void SetConfCommand(IConfCommand* command) { m_pCommand = command; }
    void SetCommandTarget(ICommandTarget* target) { m_pTarget = target; }
    void SetHost(IControlPanelHost* host) { m_pHost = host; }

    // The panel's height: the background picture's.
    int PanelHeight() const { return m_nHeight; }

    void SetUserType(BYTE type);
    void SetConfMode(BYTE mode);
    void SetLeadingState(BYTE status);
    void SetSpeakState(BYTE status);
    void EnableSpeak(BOOL hasAudio);
    void SetChatHidden(BOOL hidden);
    // The main display, hide-chat, full-screen and window-layout buttons: off for an
    // attendee of a chair-mode room who is not presenter.
    void UpdateLayoutButtons();
    void UpdateLanguage() override;
    void UpdateSkin() override;

    BYTE ConfMode() const { return m_room.roomMode; }
    BYTE LeadingStatus() const { return m_room.leadingStatus; }
    BYTE UserType() const { return m_room.userType; }
    BYTE SpeakStatus() const { return m_bSpeakStatus; }
    BOOL HasAudio() const { return m_bHasAudio; }
    BOOL IsChatHidden() const { return m_bChatHidden; }
    int ButtonGap() const { return m_nGap; }
    CMenuBar* MenuBar() const { return m_pMenuBar; }
    CSkinButton* Button(int id) const;

    // The state the menus read now: the host's and the panel's own has-audio flag.
    PanelMenuInput MenuState() const;
    // Menu index (0..4) built as a popup owned by the panel; its items send their ids to
    // the command target. Null for another index.
    QMenu* CreateMenu(int index);
    // A click on the menu bar's item index: the menu drops down below the hot item.
    void OnMenuBarClick(int index);
    // Button 1108 and a double click on the panel.
    void OnMaximiseRestore();
    void OnLeavePrivateGroup();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CSkinButton* AddButton(int id, const int (&bitmaps)[7]);
    void SetCaption(int id, const char* key);
    // The tips of the speak and leave-group buttons, in the current language.
    void SetTips();
    // The caption at its place; raised when its lines would run past the button's bottom.
    void PlaceCaption(int id);
    void SetStatusButton(int id, BYTE status, const char* const (&keys)[3]);
    void LoadPictures(bool fromSkin);
    void SendCommand(unsigned id, unsigned code);
    void OnPresent();

    IConfCommand* m_pCommand = nullptr;
    ICommandTarget* m_pTarget = nullptr;
    IControlPanelHost* m_pHost = nullptr;
    CMenuBar* m_pMenuBar = nullptr;
    std::vector<std::pair<int, CSkinButton*>> m_buttons;
    QPointer<QMenu> m_pMenu;
    QImage m_logo, m_right, m_unused, m_back;
    QFont m_font;
    BYTE m_bSpeakStatus = 0;
    // Room mode, own type and presenter status as the frame last set them; the panel is only
    // made inside a room.
    CRoomRights::State m_room{true};
    BOOL m_bChatHidden = FALSE, m_bHasAudio = FALSE;
    int m_nHeight = 0;
    int m_nGap = 0;
    bool m_bDragging = false;
    QPoint m_dragOffset;
};
