#pragma once
// What the room's rules ask of the window. Called on the UI thread only, from inside the
// conference manager's poll or a user command; the window turns each call into panel,
// video and media-control work and never calls back into the room from one.

#include "client/room/RoomRules.h"

class IRoomView {
public:
    // Texts, by language key: a status line; a status line also shown as a prompt; a
    // prompt alone; "[A] name(id) [B]" (":[C]" with keyC) for the member of mediaId,
    // shown only when the member is known.
    virtual void ShowKeyStatus(const char* key) = 0;
    virtual void ShowKeyStatusAndPrompt(const char* key) = 0;
    virtual void ShowKeyPrompt(const char* key) = 0;
    virtual void ShowUserLine(const char* keyA, WORD mediaId, const char* keyB, const char* keyC = nullptr) = 0;
    // A modal notice (title and text keys); the room goes on when it is closed.
    virtual void ShowNotice(const char* titleKey, const char* textKey) = 0;

    // Members: joined (also when the list is first filled, in table order), left (still
    // in the table during the call), device information changed; a camera no longer
    // present stops showing.
    virtual void AddMember(const ST_USER_INFO& user) = 0;
    virtual void RemoveMember(WORD userId) = 0;
    virtual void UpdateMember(const ST_USER_INFO& user) = 0;
    virtual void StopMemberCamera(WORD mediaId) = 0;

    // The member list.
    virtual void SetUserSpeakStatus(WORD userId, BYTE status) = 0;
    virtual void SetUserLeadingStatus(WORD userId, BYTE status) = 0;
    virtual void SetUserType(WORD userId, BYTE userType) = 0;
    // The speak status the list shows for the member (0 without a list).
    virtual BYTE ShownSpeakStatus(WORD userId) = 0;

    // The own states on the control panel.
    virtual void ShowOwnSpeakStatus(BYTE status) = 0;
    virtual void ShowOwnLeadingStatus(BYTE status) = 0;
    virtual void ShowOwnUserType(BYTE userType) = 0;
    virtual void ShowRoomMode(BYTE mode) = 0;

    // Audio of the main media control.
    virtual void EnableSpeak(bool enable) = 0;
    virtual void StartRecvAudio(WORD userId, DWORD speakParam) = 0;
    virtual void StopRecvAudio(WORD userId) = 0;

    // Whiteboard and documents: edit right, whiteboard mode (1 presenter's view).
    virtual void GrantEditRight(bool edit, bool refresh) = 0;
    virtual void SetWhiteboardMode(int mode) = 0;
    virtual int CurrentMainDisplay() const = 0;
    virtual void ShowOnMainDisplay(int display) = 0;

    // The layout: apply a 56-byte layout state; send the own one (presenter in chair mode).
    virtual void FollowLayoutState(const BYTE* state) = 0;
    virtual void SendOwnLayoutState() = 0;

    // The screen-share window's capture frame on presenter changes: hidden entirely for
    // the own presenter role (true), restored with the frame undone otherwise (false).
    virtual void HideScreenFrame(bool hide) = 0;
    // Presenter changes that end shares and broadcasts.
    virtual void StopOwnMediaShare() = 0;
    virtual void StopOwnScreenBroadcast() = 0;
    virtual void StopViewingShares() = 0;
    virtual void StopVideoRotation() = 0;
    virtual void EndFullScreen() = 0;
    // Conference recording stops (losing the chair or the room's record right).
    virtual void StopConferenceRecording() = 0;

protected:
    ~IRoomView() = default;
};
