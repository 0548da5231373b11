#pragma once
// The suite's message box (dialog 159): a skinned, top-most, rounded 260 x 100 pop-up
// (taller when the message needs more lines than fit above the buttons) with a title,
// a message, OK / OK-Cancel / Yes-No buttons and a close button, which
// can close itself as OK after some seconds. Modal: DoModal gives IDOK or IDCANCEL.
// Modeless: Create, SetTag, SetModal(false); the answer is posted to the parent as
// WM_MSGBOX_RESULT (wParam IDOK/IDCANCEL, lParam the tag), and the box then deletes
// itself.

#include <QPointer>
#include <QString>
#include <cstdint>

#include "common/ui/SkinDialog.h"

class CSkinButton;
class CTimerSet;
class CTransparentStatic;

class CDlgMessageBox : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 159;
    static constexpr int kCloseId = 1118;
    static constexpr int kMessageId = 1047;
    static constexpr int kTitleId = 1123;
    enum { ButtonsOk = 0, ButtonsOkCancel = 1, ButtonsYesNo = 2 };

    CDlgMessageBox(const QString& title, const QString& message, int autoCloseSeconds, int buttons, QWidget* parent);
    ~CDlgMessageBox() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void SetModal(bool modal) { m_bModal = modal; }
    void SetTag(std::uint16_t tag) { m_tag = tag; }
    // Enter answers No (Cancel) instead of Yes (OK), and No has the focus: for questions
    // whose Yes gives something away, which a stray Enter must not answer. Yes takes a
    // click (or Space once tabbed to it).
    void SetDefaultNo(bool defaultNo) { m_defaultNo = defaultNo; }
    int Result() const { return m_result; }
    bool IsShown() const { return m_shown; }

    CSkinButton* OkButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CSkinButton* CloseButton() const { return m_close; }
    CTransparentStatic* MessageText() const { return m_messageText; }
    CTransparentStatic* TitleText() const { return m_titleText; }
    CTimerSet* Timers() const { return m_timers; }

protected:
    void OnTimer(int id);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EndModeless(int result);
    void LayOutMessage();

    // The box's size for a message of one or two lines, and where its parts go.
    static constexpr int kWidth = 260, kHeight = 100;
    static constexpr int kMessageTop = 34, kButtonTop = 66, kButtonGap = 4, kCloseLeft = 230;

    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_messageText;
    CTransparentStatic* m_titleText;
    int m_result = 0;
    bool m_bModal = true;
    QPointer<QWidget> m_notify;
    std::uint16_t m_tag = 0;
    int m_autoCloseSeconds;
    int m_buttons;
    QString m_title;
    QString m_message;
    bool m_shown = false;
    bool m_defaultNo = false;
    CTimerSet* m_timers;
};
