#pragma once
// What the screen component and the screen server say to each other over qtcpc (one
// message per frame). Every message starts with a u8 type; numbers are little-endian.
//
// client -> server
//   kRcLogin       u16 user, u32 password       the room-given user id and screen password
//   kRcResume      u16 user, u32 password,      a login after a lost link: takes back the
//                  u64 secret                   session that secret belongs to (its rights
//                                               to steer) while the server keeps it, else
//                                               as kRcLogin
//   kRcLogout      -                            the session ends now: nothing is kept for a
//                                               return
//   kRcPublish     [u32 view key]               this user's pictures follow (one sender a user);
//                                               with a key, only viewers giving that key see
//                                               them; viewers admitted with anything but what
//                                               the publish asks (the key, or without one the
//                                               login password) are dropped (kRcSenderGone)
//   kRcUnpublish   -                            also ends every right the publisher gave
//   kRcScreen      u16 record id, record bytes  a screen record (ScreenFormat.h), 1..65,535 bytes
//   kRcView        u16 user, u32 password       subscribe to that user's pictures; the
//                                               password is that user's view key, or without
//                                               one the password that user logged in with.
//                                               The subscription is to the session logged in
//                                               under the id now, not to whoever holds it
//                                               later. A connection that views more often
//                                               than the server allows is let go
//   kRcUnview      -
//   kRcInput       u32 message, u32 w, u32 l    an input event for the viewed user (only
//                                               sent while the viewer may steer)
//   kRcAllowInput  u16 viewer, u8 allow         the publisher lets that viewer steer (1) or
//                                               no longer (0). The right goes to the session
//                                               logged in under that id when the allow
//                                               arrives and stays that session's; input from
//                                               others is not relayed. With no such session it
//                                               is refused, except on a publish with a view
//                                               key: then it goes to the first session under
//                                               the id that views with the key. Publishing
//                                               again keeps the rights; an unpublish ends them
// server -> client
//   kRcLoginAnswer   u8 result                  kRcOk, kRcRefused or kRcInUse (another
//                                               connection is logged in under the id); on a
//                                               refusal the connection ends
//   kRcSession       u64 secret, u8 resumed     follows kRcOk: the session's secret, which
//                                               only its own client knows (kRcResume), and 1
//                                               when a kRcResume took the session back with
//                                               its rights, 0 for a new session. A new secret
//                                               on every login and resume: the one presented
//                                               is worth nothing after
//   kRcPublishAnswer u8 result                  kRcOk
//   kRcViewAnswer    u8 result                  kRcOk, kRcRefused (wrong password), kRcNotThere
//                                               (the user is not logged in)
//   kRcKeyRequest    -                          a viewer joined: the next picture is a key
//                                               picture (one waits at the server for many)
//   kRcScreenFrom    u16 sender, u16 record id, record bytes
//   kRcInputFrom     u16 viewer, u32 message, u32 w, u32 l
//   kRcSenderGone    u16 sender                 the viewed user stopped sending or left; the
//                                               subscription stays, pictures follow a new start
//                                               of the same session
//   kRcViewEnded     u16 sender                 the subscription to that user ended: the
//                                               session viewed ended (another took the id, it
//                                               was not back in time, it logged out) or its
//                                               publish asks another key. Pictures under the
//                                               id need a new kRcView
//   kRcViewerGone    u16 viewer                 to a publisher: that viewer stopped viewing it
//                                               or left (what it held is to be let go); one
//                                               waits at the server for many, unless input
//                                               from the viewer came after it
//   kRcRightEnded    u16 viewer                 to a publisher: the right it gave that viewer
//                                               ended: his session logged out, was not back
//                                               within the server's wait, or gave way to a new
//                                               login under his id; or no session was logged
//                                               in under the id when the allow came
//   kRcAllowTaken    u16 viewer, u8 allow       to a publisher: its kRcAllowInput was taken; a
//                                               kRcRightEnded before it predates that allow
//
// A session whose link drops is kept for the server's wait (a reconnecting client resumes
// it); a login under its id without its secret ends it. A viewer that gives a wrong
// password or key three times is let go, and its user id may not view for a minute.
//
// Input events carry window-message numbers: keys as WM_KEYDOWN/WM_KEYUP with the virtual
// key in w; mouse events with l = x | y << 16 in the sent picture's coordinates.

#include <cstddef>
#include <cstdint>
#include <vector>

enum RcMessageType : std::uint8_t {
    kRcLogin = 1,
    kRcPublish = 2,
    kRcUnpublish = 3,
    kRcScreen = 4,
    kRcView = 5,
    kRcUnview = 6,
    kRcInput = 7,
    kRcAllowInput = 8,
    kRcLogout = 9,
    kRcResume = 10,
    kRcLoginAnswer = 0x81,
    kRcPublishAnswer = 0x82,
    kRcViewAnswer = 0x85,
    kRcKeyRequest = 0x88,
    kRcScreenFrom = 0x84,
    kRcInputFrom = 0x87,
    kRcSenderGone = 0x89,
    kRcViewerGone = 0x8A,
    kRcRightEnded = 0x8B,
    kRcAllowTaken = 0x8C,
    kRcSession = 0x8D,
    kRcViewEnded = 0x8E,
};

enum RcResult : std::uint8_t { kRcOk = 0, kRcRefused = 1, kRcNotThere = 2, kRcInUse = 3 };

// Window messages an input event may carry.
inline constexpr std::uint32_t kRcKeyDown = 0x0100;
inline constexpr std::uint32_t kRcKeyUp = 0x0101;
inline constexpr std::uint32_t kRcMouseMove = 0x0200;
inline constexpr std::uint32_t kRcLButtonDown = 0x0201;
inline constexpr std::uint32_t kRcLButtonUp = 0x0202;
inline constexpr std::uint32_t kRcRButtonDown = 0x0204;
inline constexpr std::uint32_t kRcRButtonUp = 0x0205;
inline constexpr std::uint32_t kRcMButtonDown = 0x0207;
inline constexpr std::uint32_t kRcMButtonUp = 0x0208;
inline constexpr std::uint32_t kRcMouseWheel = 0x020A;  // w high word: signed delta

// Login failure codes of IRemoteControlNotify::OnLogin. kLoginIdTaken: after a lost link,
// another session holds the user id; the session keeps trying.
inline constexpr int kLoginNoServer = 2;
inline constexpr int kLoginRefused = 3;
inline constexpr int kLoginIdTaken = 4;
// IRemoteControlNotify::OnControlStatus: the own screen is being sent; a viewer's right to
// steer ended (the second value names him).
inline constexpr int kControlSending = 3;
inline constexpr int kControlRightEnded = 4;

// One decoded message; which fields hold depends on the type.
struct RcMessage {
    std::uint8_t type = 0;
    std::uint8_t result = 0;
    std::uint16_t user = 0;  // login, view, screen/input sender or viewer, allowed or gone
    std::uint32_t password = 0;
    std::uint64_t secret = 0;  // kRcResume, kRcSession
    bool resumed = false;      // kRcSession
    std::uint16_t recordId = 0;
    const std::uint8_t* record = nullptr;  // points into the parsed bytes
    std::uint16_t recordLength = 0;
    std::uint32_t message = 0, wParam = 0, lParam = 0;
    bool allow = false;  // kRcAllowInput, kRcAllowTaken
};

// False for an unknown type or a length that does not match it. Every message has one
// form: a publish with key 0 is the bare publish, an allow or resumed byte is 0 or 1.
bool ParseRcMessage(const std::uint8_t* data, std::size_t length, RcMessage& out);

std::vector<std::uint8_t> RcLogin(std::uint16_t user, std::uint32_t password);
std::vector<std::uint8_t> RcResume(std::uint16_t user, std::uint32_t password, std::uint64_t secret);
std::vector<std::uint8_t> RcSession(std::uint64_t secret, bool resumed);
std::vector<std::uint8_t> RcView(std::uint16_t user, std::uint32_t password);
std::vector<std::uint8_t> RcBare(RcMessageType type);
// A publish; key 0 publishes to every viewer with the login password.
std::vector<std::uint8_t> RcPublish(std::uint32_t viewKey);
std::vector<std::uint8_t> RcAnswer(RcMessageType type, std::uint8_t result);
std::vector<std::uint8_t> RcScreen(std::uint16_t recordId, const std::uint8_t* record, std::uint16_t length);
std::vector<std::uint8_t> RcScreenFrom(std::uint16_t sender, std::uint16_t recordId, const std::uint8_t* record,
                                       std::uint16_t length);
std::vector<std::uint8_t> RcInput(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
std::vector<std::uint8_t> RcInputFrom(std::uint16_t viewer, std::uint32_t message, std::uint32_t wParam,
                                      std::uint32_t lParam);
std::vector<std::uint8_t> RcSenderGone(std::uint16_t sender);
std::vector<std::uint8_t> RcViewEnded(std::uint16_t sender);
std::vector<std::uint8_t> RcViewerGone(std::uint16_t viewer);
std::vector<std::uint8_t> RcAllowInput(std::uint16_t viewer, bool allow);
std::vector<std::uint8_t> RcRightEnded(std::uint16_t viewer);
std::vector<std::uint8_t> RcAllowTaken(std::uint16_t viewer, bool allow);
