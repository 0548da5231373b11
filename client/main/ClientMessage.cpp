/*
 * Shows titled messages and OK/Cancel questions, either through a presenter installed for the
 * process or, when none is set, through a modal message box. The presenter lives in a
 * function-local static, and setting it replaces the previous one. A question reaches the
 * presenter as a message with no auto-close time, so its return value stands for the answer.
 */
#include "client/main/ClientMessage.h"

#include <QString>

#include "common/ui/DlgMessageBox.h"

namespace {
ClientMessagePresenter& Presenter()
{
    static ClientMessagePresenter presenter;
    return presenter;
}
}  // namespace

void SetClientMessagePresenter(ClientMessagePresenter presenter)
{
    Presenter() = std::move(presenter);
}

int ShowClientMessage(const std::string& title, const std::string& text, int autoCloseSeconds,
                      QWidget* parent)
{
    // A set presenter takes the message and its return value is passed on; no box is built.
    if (Presenter())
        return Presenter()(title, text, autoCloseSeconds);
    CDlgMessageBox box(QString::fromStdString(title), QString::fromStdString(text), autoCloseSeconds,
                       CDlgMessageBox::ButtonsOk, parent);
    return box.DoModal();
}

int ShowClientQuestion(const std::string& title, const std::string& text, QWidget* parent)
{
    if (Presenter())
        return Presenter()(title, text, 0);
    CDlgMessageBox box(QString::fromStdString(title), QString::fromStdString(text), 0,
                       CDlgMessageBox::ButtonsOkCancel, parent);
    return box.DoModal();
}
