#pragma once
// The apply-for-chair dialog (158): asks for the room's chair password, masked, and closes
// with OK only when it fits the request's password field (1 to kMaxPasswordBytes bytes in
// the wire's GBK encoding); otherwise it says why and stays open. Modal, UI thread only.

#include <QString>
#include <cstddef>
#include <string>

#include "common/ui/SkinDialog.h"

class CSkinButton;
class CSkinEdit;
class CTransparentStatic;

class CDlgApplyChair : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 158;
    static constexpr int kPasswordId = 1046, kPromptId = 1110, kCloseId = 1118, kTitleId = 1121;
    static constexpr int kWidth = 332, kHeight = 122;
    // The request's password field holds this many bytes, all of them text.
    static constexpr std::size_t kMaxPasswordBytes = 32;

    explicit CDlgApplyChair(QWidget* parent = nullptr);
    ~CDlgApplyChair() override;

    bool OnInitDialog() override;
    void OnOK() override;

    // The password as it goes on the wire (GBK) after IDOK; empty before.
    const std::string& PasswordBytes() const { return m_password; }
    // Overwrites the password here and in the edit.
    void WipePassword();
    // The first language key that refuses text ("IDS_MES19" empty, "IDS_MES20" too long),
    // null when it fits.
    static const char* RefusalOf(const std::string& gbk);

    CSkinEdit* PasswordEdit() const { return m_edit; }
    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CSkinButton* CloseButton() const { return m_close; }

private:
    CSkinEdit* m_edit;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_prompt;
    CTransparentStatic* m_title;
    std::string m_password;
};
