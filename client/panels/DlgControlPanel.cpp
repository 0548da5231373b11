/*
 * Builds the strip along the top of the main window: the menu bar, the three window buttons and
 * the seven large buttons come from one table, and each button's caption is placed to fit its
 * current size. Room, speak, presenter and chat state arrive through the setters, which change
 * captions, checks and which buttons are enabled. Button clicks go to IConfCommand, to the host
 * or, as posted commands, to the ICommandTarget, and menus are built on demand from the host's
 * state. A left-button drag on the panel moves the main window, and a double click maximises or
 * restores it.
 */
#include "client/panels/DlgControlPanel.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/room/IConfCommand.h"
#include "client/panels/CommandAction.h"
#include "client/panels/CommandIds.h"
#include "client/panels/ICommandTarget.h"
#include "client/panels/IControlPanelHost.h"
#include "client/panels/MenuBar.h"
#include "common/LangText.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"

namespace {

// Looks the key up in the current language through LoadLangString and returns it as a QString.
QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

// The panel's height when the skin has no background picture.
constexpr int kDefaultHeight = 81;
// Pixel geometry of the large buttons: their top, their height, and their width once the panel is
// at least 892 px wide.
constexpr int kLargeTop = 31, kLargeHeight = 46, kLargeWidth = 106;
// Caption keys indexed by status 0 (none), 1 (asked) and 2 (granted), as read by SetStatusButton
// and UpdateLanguage.
const char* const kSpeakKeys[3] = {"IDS_TOOLTIP_SPEAKER", "IDS_TOOLTIP_UNAPPLY", "IDS_TOOLTIP_UNSPEAKER"};
const char* const kPresentKeys[3] = {"IDS_TOOLTIP_PRE", "IDS_TOOLTIP_UNAPPLY", "IDS_TOOLTIP_UNPRE"};
constexpr COLORREF kCaptionColor = 0xFFFFFF, kDisabledCaptionColor = 12632256;

// One button's table entry: its control id, seven bitmap ids handed in order to
// CSkinButton::SetBitmaps, its caption key, and the x at which the caption starts before
// PlaceCaption narrows it.
struct ButtonSpec {
    int id;
    int bitmaps[7];
    const char* key;  // nullptr: no caption
    int textX;
};

// The constructor creates the buttons in this order. The first three have no caption, so they get
// no caption colours, fonts or text.
const ButtonSpec kButtons[] = {
    {CDlgControlPanel::kMinimise, {205, 207, 206, 0, 0, 0, 0}, nullptr, 0},
    {CDlgControlPanel::kMaximise, {208, 210, 209, 0, 211, 212, 213}, nullptr, 0},
    {CDlgControlPanel::kClose, {214, 216, 215, 0, 0, 0, 0}, nullptr, 0},
    {CDlgControlPanel::kLeaveGroup, {407, 408, 409, 410, 0, 0, 0}, "IDS_TOOLTIP_EXIT_CHATGROUP", 30},
    {CDlgControlPanel::kSpeak, {400, 402, 401, 403, 404, 406, 405}, "IDS_TOOLTIP_SPEAKER", 30},
    {CDlgControlPanel::kPresent, {411, 412, 413, 414, 415, 416, 417}, "IDS_TOOLTIP_PRE", 33},
    {CDlgControlPanel::kUpload, {418, 419, 420, 421, 0, 0, 0}, "IDS_TOOLTIP_UPLOAD", 33},
    {CDlgControlPanel::kMainDisplay, {429, 430, 431, 432, 0, 0, 0}, "IDS_TOOLTIP_SWITCH", 33},
    {CDlgControlPanel::kHideChat, {437, 438, 439, 440, 433, 434, 435}, "IDS_TOOLTIP_UNCHAT", 33},
    {CDlgControlPanel::kFullScreen, {441, 442, 443, 444, 0, 0, 0}, "IDS_TOOLTIP_FULL", 33},
    {CDlgControlPanel::kWindowLayout, {445, 446, 447, 448, 0, 0, 0}, "IDS_TOOLTIP_WLAYOUT", 33},
};

// Linear search by control id; an id missing from the table yields the first entry.
const ButtonSpec& SpecOf(int id)
{
    for (const ButtonSpec& spec : kButtons)
        if (spec.id == id)
            return spec;
    return kButtons[0];
}

// The panel font: the UI font one unit larger.
QFont PanelFont()
{
    // The UI font may be sized in pixels or in points, and only the unit it uses is increased, so
    // 12 px becomes 13 px and 9 pt becomes 10 pt.
    QFont font = g_fontUI;
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() + 1);
    else
        font.setPointSizeF(font.pointSizeF() + 1);
    return font;
}

}  // namespace

CDlgControlPanel::CDlgControlPanel(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_font = PanelFont();
    LocalizeDialog(this, kDialogId);
    m_back = LoadSkinBitmap(221);
    // The height is fixed here, before any button exists, and resizeEvent skips layout while it is
    // still 0.
    m_nHeight = m_back.isNull() ? kDefaultHeight : m_back.height();

    m_pMenuBar = new CMenuBar(this);
    m_pMenuBar->Create(0, 0, kMenuBarId);
    // The menu bar's items are its own item keys in the current language, in index order;
    // OnMenuBarClick later receives these indices.
    for (int i = 0; i < CMenuBar::kItemCount; ++i)
        m_pMenuBar->AddItem(Lang(CMenuBar::ItemKey(i)));
    connect(m_pMenuBar, &CMenuBar::ItemClicked, this, &CDlgControlPanel::OnMenuBarClick);

    for (const ButtonSpec& spec : kButtons) {
        CSkinButton* button = AddButton(spec.id, spec.bitmaps);
        if (spec.key == nullptr)
            continue;
        button->SetTextColors(kCaptionColor, kCaptionColor, kCaptionColor, kDisabledCaptionColor);
        button->SetFonts(m_font, m_font, g_fontUI, m_font);
        SetCaption(spec.id, spec.key);
    }
    // The leave-group button starts unchecked and hidden; SetSpeakState shows it only while the
    // own user is in a private group.
    Button(kLeaveGroup)->SetCheck(false);
    Button(kLeaveGroup)->hide();
    // The saved setting decides the first caption: hidden chat shows the key that offers the chat
    // again.
    m_bChatHidden = g_clientSettings.hideChat != 0;
    SetCaption(kHideChat, m_bChatHidden ? "IDS_TOOLTIP_CHAT" : "IDS_TOOLTIP_UNCHAT");
    Button(kHideChat)->SetCheck(true);
    SetTips();

    connect(Button(kSpeak), &QAbstractButton::clicked, this, [this] {
        if (m_pCommand)
            m_pCommand->RequestSpeek();
    });
    connect(Button(kPresent), &QAbstractButton::clicked, this, &CDlgControlPanel::OnPresent);
    connect(Button(kUpload), &QAbstractButton::clicked, this, [this] {
        if (m_pHost)
            m_pHost->UploadDocument();
    });
    connect(Button(kMainDisplay), &QAbstractButton::clicked, this, [this] {
        if (m_pHost)
            m_pHost->ShowLayoutPopupPage(2, 5);
    });
    connect(Button(kWindowLayout), &QAbstractButton::clicked, this, [this] {
        if (m_pHost)
            m_pHost->ShowLayoutPopupPage(1, 5);
    });
    connect(Button(kHideChat), &QAbstractButton::clicked, this, [this] {
        if (m_pHost)
            m_pHost->ToggleChatArea();
    });
    // The zero-delay timer runs the command only after the click has been handled, as an
    // accelerator command would.
    connect(Button(kFullScreen), &QAbstractButton::clicked, this, [this] {
        // Posted, like a command from an accelerator.
        QTimer::singleShot(0, this, [this] { SendCommand(ID_MENU_FULLSC, 1); });
    });
    connect(Button(kMinimise), &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(Button(kClose), &QAbstractButton::clicked, this, [this] { window()->close(); });
    connect(Button(kMaximise), &QAbstractButton::clicked, this, &CDlgControlPanel::OnMaximiseRestore);
    connect(Button(kLeaveGroup), &QAbstractButton::clicked, this, &CDlgControlPanel::OnLeavePrivateGroup);

    // LoadPictures(false) first tries the logo file in the program folder. The resize to the panel
    // height then lays out the buttons through resizeEvent.
    LoadPictures(false);
    resize(width(), m_nHeight);
}

CDlgControlPanel::~CDlgControlPanel() = default;

// Each button is registered in m_buttons so Button(id) can find it. NoFocus keeps clicks from
// taking keyboard focus away from other controls.
CSkinButton* CDlgControlPanel::AddButton(int id, const int (&bitmaps)[7])
{
    auto* button = new CSkinButton(false, this);
    SetCtrlId(button, id);
    button->SetBitmaps(bitmaps[0], bitmaps[1], bitmaps[2], bitmaps[3], bitmaps[4], bitmaps[5], bitmaps[6]);
    button->setFocusPolicy(Qt::NoFocus);
    m_buttons.emplace_back(id, button);
    return button;
}

// Linear search; nullptr for an id that AddButton never registered. Callers dereference the
// result, so only ids from kButtons may be passed.
CSkinButton* CDlgControlPanel::Button(int id) const
{
    for (const auto& [buttonId, button] : m_buttons)
        if (buttonId == id)
            return button;
    return nullptr;
}

// The caption is placed again after every text change, because its position depends on the
// measured text.
void CDlgControlPanel::SetCaption(int id, const char* key)
{
    CSkinButton* button = Button(id);
    button->setText(Lang(key));
    PlaceCaption(id);
}

void CDlgControlPanel::PlaceCaption(int id)
{
    // Narrow buttons (a small window) wrap an English caption to two lines, which at y 18
    // would lose the second line's bottom under the button's edge, or hold a line wider
    // than the room right of the icon: such a caption starts higher, or further left (not
    // over the icon), keeping a margin to the button's edges.
    constexpr int kCaptionTop = 18, kMargin = 3, kIconRight = 28;
    // Example: a button 46 px high has bottom 45. A one-line caption 14 px high gives top max(3,
    // min(18, 46-3-14 = 29)) = 18. A wrapped caption 28 px high gives min(18, 15) = 15, so it
    // moves up 3 px.
    CSkinButton* button = Button(id);
    const int right = button->width() - 1, bottom = button->height() - 1;
    auto measure = [&](int x) {
        return MeasureTextRef(m_font, QRect(QPoint(x, kCaptionTop), QPoint(right, bottom)), button->text(),
                              button->CaptionFormat());
    };
    int x = SpecOf(id).textX;
    QRect area = measure(x);
    // Moves the caption left one pixel at a time until it fits within the 3 px right margin, but
    // never left of x 28.
    while (x > kIconRight && area.right() > right - kMargin)
        area = measure(--x);
    const int top = std::max(kMargin, std::min(kCaptionTop, bottom + 1 - kMargin - area.height()));
    button->SetTextPos(x, top);
}

// With fromSkin false, the skin's logo is used only when the program folder has no loadable
// Logo.png; with fromSkin true, the skin's logo always replaces it.
void CDlgControlPanel::LoadPictures(bool fromSkin)
{
    // The logo of the program folder until the skin is switched.
    if (!fromSkin)
        m_logo.load(QString::fromStdString(g_strAppDir + "Skins/Logo.png"));
    if (fromSkin || m_logo.isNull())
        m_logo = LoadSkinBitmap(203);
    m_right = LoadSkinBitmap(223);
    m_unused = LoadSkinBitmap(224);
    m_back = LoadSkinBitmap(221);
}

// Commands are dropped silently while no command target is set.
void CDlgControlPanel::SendCommand(unsigned id, unsigned code)
{
    if (m_pTarget)
        m_pTarget->OnCommand(id, code);
}

// ------------------------------------------------------------------------ setters

void CDlgControlPanel::SetUserType(BYTE type)
{
    // Each room setter stores its value first and then recomputes which layout buttons are
    // enabled, because that depends on all three stored values.
    m_room.userType = type;
    UpdateLayoutButtons();
}

void CDlgControlPanel::SetConfMode(BYTE mode)
{
    m_room.roomMode = mode;
    UpdateLayoutButtons();
}

// A status above 2 is ignored completely, so caption and check stay as they were. Status 1 changes
// only the caption.
void CDlgControlPanel::SetStatusButton(int id, BYTE status, const char* const (&keys)[3])
{
    // 0 none, 1 asked (the check stays as it was), 2 granted.
    if (status > 2)
        return;
    SetCaption(id, keys[status]);
    if (status != 1)
        Button(id)->SetCheck(status == 2);
}

void CDlgControlPanel::SetLeadingState(BYTE status)
{
    SetStatusButton(kPresent, status, kPresentKeys);
    // The status is stored even when it is above 2; UpdateLanguage checks it before using it as an
    // index.
    m_room.leadingStatus = status;
    UpdateLayoutButtons();
}

void CDlgControlPanel::SetSpeakState(BYTE status)
{
    CSkinButton* speak = Button(kSpeak);
    // While the own user is in a private group, neither the speak button nor m_bSpeakStatus
    // changes, so the last status outside the group is kept.
    if (m_pHost && m_pHost->IsOwnInPrivateGroup()) {
        // The group's own speech: the speak button waits until the member is back.
        Button(kLeaveGroup)->show();
        speak->hide();
        return;
    }
    Button(kLeaveGroup)->hide();
    speak->show();
    SetStatusButton(kSpeak, status, kSpeakKeys);
    // Stored even when out of range, which UpdateLanguage guards against with its < 3 check.
    m_bSpeakStatus = status;
}

void CDlgControlPanel::EnableSpeak(BOOL hasAudio)
{
    Button(kSpeak)->setEnabled(hasAudio != 0);
    // The stored flag also feeds MenuState, so menus read the same audio state as the button.
    m_bHasAudio = hasAudio;
}

void CDlgControlPanel::SetChatHidden(BOOL hidden)
{
    SetCaption(kHideChat, hidden ? "IDS_TOOLTIP_CHAT" : "IDS_TOOLTIP_UNCHAT");
    Button(kHideChat)->SetCheck(!hidden);
    m_bChatHidden = hidden;
}

void CDlgControlPanel::UpdateLayoutButtons()
{
    // CRoomRights decides from the stored room mode, user type and presenter status; the four
    // buttons are then all enabled or all disabled together.
    const bool enable = CRoomRights(m_room).MayManage();
    for (int id : {kMainDisplay, kHideChat, kFullScreen, kWindowLayout})
        Button(id)->setEnabled(enable);
}

void CDlgControlPanel::UpdateLanguage()
{
    // An open menu still shows texts in the old language, so it is closed rather than updated.
    if (m_pMenu)
        m_pMenu->close();
    if (m_bSpeakStatus < 3)
        SetCaption(kSpeak, kSpeakKeys[m_bSpeakStatus]);
    if (m_room.leadingStatus < 3)
        SetCaption(kPresent, kPresentKeys[m_room.leadingStatus]);
    SetCaption(kLeaveGroup, "IDS_TOOLTIP_EXIT_CHATGROUP");
    for (int id : {kUpload, kMainDisplay, kFullScreen, kWindowLayout})
        SetCaption(id, SpecOf(id).key);
    SetCaption(kHideChat, m_bChatHidden ? "IDS_TOOLTIP_CHAT" : "IDS_TOOLTIP_UNCHAT");
    SetTips();
    m_pMenuBar->UpdateLanguage();
}

void CDlgControlPanel::SetTips()
{
    for (const auto& [id, key] :
         {std::pair{kLeaveGroup, "IDS_TOOLTIP_EXIT_CHATGROUP"}, std::pair{kSpeak, "IDS_TOOLTIP_SPEAKER"}}) {
        // Each tip is stored on the button and also set as its Qt tooltip, read back through
        // TipText.
        Button(id)->SetTipText(LoadLangString(key).c_str(), nullptr);
        Button(id)->setToolTip(Button(id)->TipText());
    }
}

void CDlgControlPanel::UpdateSkin()
{
    m_pMenuBar->UpdateSkin();
    for (const auto& entry : m_buttons) {
        entry.second->LoadBitmaps();
        entry.second->update();
    }
    // After a skin switch, the logo always comes from the skin, even if the program folder has
    // one.
    LoadPictures(true);
    update();
}

// -------------------------------------------------------------------------- layout

void CDlgControlPanel::resizeEvent(QResizeEvent*)
{
    // Before the constructor sets the height the buttons do not exist yet, so layout is skipped.
    if (m_nHeight == 0)
        return;
    const int cx = width();
    int right = cx - 2;
    // The window buttons are placed right to left from 2 px inside the right edge, with 2 px
    // between them: close, then maximise, then minimise.
    for (int id : {kClose, kMaximise, kMinimise}) {
        CSkinButton* button = Button(id);
        right -= button->width();
        button->move(right, 2);
        right -= 2;
    }
    // The menu bar's right edge sits 112 px left of the panel's right edge.
    m_pMenuBar->move(cx - m_pMenuBar->width() - 112, 0);
    m_nGap = cx >= 1280 ? 10 : 0;
    // Example: at 1280 px the gap is 10 and the width 106, so the row starts at (1280-742-60)/2 =
    // 239. At 800 px the width is 650/7 = 92 and the centred start of 78 is raised to 150, so the
    // row never starts left of x 150.
    const int w = cx >= 892 ? kLargeWidth : (cx - 150) / 7;
    const int first = std::max((cx - 7 * w - 6 * m_nGap) / 2, 150);
    for (int i = 0; i < 7; ++i) {
        const int id = kLargeOrder[i];
        const QRect place(first + i * (w + m_nGap), kLargeTop, w, kLargeHeight);
        Button(id)->setGeometry(place);
        PlaceCaption(id);
        if (id == kSpeak) {
            // The leave-group button takes the speak button's rectangle, because only one of the
            // two is shown at a time.
            Button(kLeaveGroup)->setGeometry(place);
            PlaceCaption(kLeaveGroup);
        }
    }
}

void CDlgControlPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_back.isNull())
        FillPattern(painter, rect(), m_back);
    if (!m_logo.isNull())
        painter.drawImage(QPoint(0, 0), m_logo);
    if (!m_right.isNull()) {
        // Its right edge on the main window's right edge.
        QWidget* main = window();
        // Maps the main window's right edge into panel coordinates, so the picture stays aligned
        // with the main window even when the panel is narrower.
        const int mainRight = mapFrom(main, QPoint(main->width(), 0)).x();
        painter.drawImage(QPoint(mainRight - m_right.width(), 0), m_right);
    }
}

// ---------------------------------------------------------------------------- menus

PanelMenuInput CDlgControlPanel::MenuState() const
{
    PanelMenuInput in;
    if (m_pHost)
        m_pHost->GetPanelMenuState(&in);
    // The panel's own audio flag overrides whatever the host reported.
    in.hasAudio = m_bHasAudio != 0;
    return in;
}

QMenu* CDlgControlPanel::CreateMenu(int index)
{
    const std::vector<PanelMenuItem> items = BuildPanelMenu(index, MenuState());
    // An index with no items, such as one outside 0..4, gives no menu.
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(this);
    // The menu deletes itself when it closes; m_pMenu is a QPointer, so it then reads as null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(g_fontUI);
    menu->setProperty("qvPanelMenu", index);
    FillCommandMenu(
        menu, items,
        [](const PanelMenuItem& item) { return item.padded ? Lang(item.key) + QStringLiteral("  ") : Lang(item.key); },
        [](const PanelMenuItem& item) { return Lang(item.key); }, this, [this](UINT id) { SendCommand(id, 0); });
    return menu;
}

void CDlgControlPanel::OnMenuBarClick(int index)
{
    // The menu bar is marked open before the index is checked.
    CMenuBar::SetMenuOpen(true);
    if (index < 0 || index >= kPanelMenuCount)
        return;
    if (m_pMenu)
        m_pMenu->close();
    m_pMenu = CreateMenu(index);
    QRect item;
    // The hot item's rectangle is tried first, then the clicked index's rectangle; if neither is
    // found, the popup is not shown.
    if (!m_pMenuBar->GetItemRect(&item, -1) && !m_pMenuBar->GetItemRect(&item, index))
        return;
    m_pMenu->popup(item.bottomLeft() + QPoint(0, 1));
}

// -------------------------------------------------------------------------- buttons

void CDlgControlPanel::OnPresent()
{
    if (m_pCommand == nullptr)
        return;
    ST_USER_INFO own{};
    m_pCommand->GetMyUserInfo(&own);
    // The choice to obtain or abandon presenting comes from the own user's current info, not from
    // m_room.leadingStatus.
    if (own.bLeadingStatus != 0)
        m_pCommand->Abandonleading();
    else
        m_pCommand->ObtainLeading();
}

// The two start-size flags are each checked and cleared once. Flag 0 restores the window to
// 920x690, centred on the screen's available area; flag 1 maximises it. After that, each call
// toggles between maximised and normal. The check is true whenever the window ends up normal.
void CDlgControlPanel::OnMaximiseRestore()
{
    QWidget* main = window();
    if (m_pHost)
        m_pHost->ToggleSizingFrame();
    CSkinButton* button = Button(kMaximise);
    if (m_pHost && m_pHost->StartSizeFlag(0)) {
        main->showNormal();
        main->setGeometry(0, 0, 920, 690);
        m_pHost->ClearStartSizeFlag(0);
        const QScreen* screen = main->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 920, 690);
        const QRect frame = main->frameGeometry();
        // Example: an available area of 1920x1040 at the origin and a frame of 936x729 put the
        // window at (492, 155).
        main->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
        button->SetCheck(true);
    } else if (m_pHost && m_pHost->StartSizeFlag(1)) {
        main->showMaximized();
        m_pHost->ClearStartSizeFlag(1);
        button->SetCheck(false);
    } else if (main->isMaximized()) {
        main->showNormal();
        button->SetCheck(true);
    } else {
        main->showMaximized();
        button->SetCheck(false);
    }
}

void CDlgControlPanel::OnLeavePrivateGroup()
{
    if (m_pHost == nullptr)
        return;
    // The question is asked only when the group has exactly two members; otherwise the group is
    // left without asking.
    if (m_pHost->OwnGroupMemberCount() == 2 &&
        ShowClientQuestion(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_PC_EXIT_GROUP"), window()) != IDOK)
        return;
    m_pHost->LeaveOwnPrivateGroup();
}

// ------------------------------------------------------------------------- dragging

void CDlgControlPanel::mousePressEvent(QMouseEvent* event)
{
    QWidget* main = window();
    // Dragging starts only with the left button, only while the window is not maximised, and not
    // while start-size flag 0 is still set.
    if (event->button() != Qt::LeftButton || main->isMaximized() || (m_pHost && m_pHost->StartSizeFlag(0))) {
        CPanelWindow::mousePressEvent(event);
        return;
    }
    // The window system moves the window where it can; otherwise the panel follows the mouse.
    if (main->windowHandle() && main->windowHandle()->startSystemMove())
        return;
    m_bDragging = true;
    // The offset keeps the point of the window that was under the cursor at press time under the
    // cursor during the move.
    m_dragOffset = event->globalPosition().toPoint() - main->frameGeometry().topLeft();
}

void CDlgControlPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    CPanelWindow::mouseMoveEvent(event);
}

void CDlgControlPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Every release ends a manual drag, whichever button is released.
    m_bDragging = false;
    CPanelWindow::mouseReleaseEvent(event);
}

void CDlgControlPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A left double click acts like the maximise button.
    if (event->button() == Qt::LeftButton)
        OnMaximiseRestore();
}
