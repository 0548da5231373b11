#pragma once
// The scrolling-notice dialog (275): the chair types the notice that scrolls along every
// member's information bar. Send ends it with IDOK and the typed text, Clear with IDOK and
// no text, Cancel and the close button with IDCANCEL. Modal, UI thread only.

#include <QString>

#include "common/ui/SkinDialog.h"

class CSkinButton;
class CTransparentStatic;
class QPlainTextEdit;

class CDlgMarquee : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 275;
    static constexpr int kEditId = 1059, kPromptId = 1114, kCloseId = 1118, kTitleId = 1119, kClearId = 3;
    static constexpr int kWidth = 343, kHeight = 147;
    static constexpr int kMaxChars = 256;

    // text: the notice this client sent last.
    explicit CDlgMarquee(const QString& text, QWidget* parent = nullptr);
    ~CDlgMarquee() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnClear();

    // The notice after IDOK (empty after Clear).
    const QString& Text() const { return m_text; }
    QPlainTextEdit* Edit() const { return m_edit; }
    CSkinButton* SendButton() const { return m_send; }
    CSkinButton* ClearButton() const { return m_clear; }
    CSkinButton* CancelButton() const { return m_cancel; }

private:
    QString m_text;
    QPlainTextEdit* m_edit;
    CSkinButton* m_send;
    CSkinButton* m_clear;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_prompt;
    CTransparentStatic* m_title;
};
