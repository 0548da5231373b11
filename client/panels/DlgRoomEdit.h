#pragma once
// The room form (406): adds a room to the room-transfer list, edits one, or sends one to
// a member to move him there. OK needs a name, an address and a room id; the caller takes
// the row after IDOK. Modal, UI thread only.

#include <array>

#include "client/panels/RoomList.h"
#include "common/ui/SkinDialog.h"
#include "platform/WinTypes.h"

class CSkinButton;
class CSkinEdit;
class CTransparentStatic;
class QPlainTextEdit;

class CDlgRoomEdit : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 406;
    enum Mode { kAdd = 1, kEdit = 2, kSend = 3 };
    static constexpr int kNameId = 1059, kAddressId = 1060, kRoomId = 1061, kUserId = 1062, kPasswordId = 1063,
                         kPromptId = 1064, kTitleId = 2033;
    static constexpr int kWidth = 312, kHeight = 232;
    // The boxes take as many characters as the record field has bytes (less the NUL);
    // wider Chinese text is cut on a character boundary when the room is sent.
    static constexpr int kMaxName = 63, kMaxAddress = 255, kMaxRoomId = 63, kMaxUser = 63, kMaxPassword = 63,
                         kMaxPrompt = 255;

    CDlgRoomEdit(Mode mode, const RoomListRow& row, QWidget* parent = nullptr);
    ~CDlgRoomEdit() override;

    bool OnInitDialog() override;
    // Refuses an empty name, address or room id with a message and stays open.
    void OnOK() override;

    Mode GetMode() const { return m_mode; }
    // The texts as typed, after IDOK.
    const RoomListRow& Row() const { return m_row; }

    CSkinEdit* Edit(int index) const { return m_edits[static_cast<std::size_t>(index)]; }
    QPlainTextEdit* PromptEdit() const { return m_prompt; }
    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CTransparentStatic* Title() const { return m_title; }

private:
    Mode m_mode;
    RoomListRow m_row;
    std::array<CSkinEdit*, 5> m_edits{};  // name, address, room id, user, password
    std::array<CTransparentStatic*, 6> m_labels{};
    QPlainTextEdit* m_prompt;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CTransparentStatic* m_title;
};
