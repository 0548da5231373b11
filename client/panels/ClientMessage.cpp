/*
 * Sends each message box either to an installed presenter or to a skinned CDlgMessageBox. The
 * presenter lives in a function-local static that all three entry points share, and
 * SetClientMessagePresenter replaces it. ShowClientMessage and ShowClientQuestion wait in DoModal.
 * OpenClientMessage opens a box on the heap and runs done when that box finishes.
 */
#include "client/panels/ClientMessage.h"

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

int ShowClientMessage(const std::string& title, const std::string& text, int autoCloseSeconds, QWidget* parent)
{
    if (Presenter())
        return Presenter()(title, text, autoCloseSeconds);
    CDlgMessageBox box(QString::fromStdString(title), QString::fromStdString(text), autoCloseSeconds,
                       CDlgMessageBox::ButtonsOk, parent);
    return box.DoModal();
}

void OpenClientMessage(const std::string& title, const std::string& text, QWidget* parent, std::function<void()> done)
{
    if (Presenter()) {
        // A presenter always gets 0 seconds here and its result is dropped, so done runs before
        // OpenClientMessage returns.
        Presenter()(title, text, 0);
        if (done)
            done();
        return;
    }
    auto* box = new CDlgMessageBox(QString::fromStdString(title), QString::fromStdString(text), 0,
                                   CDlgMessageBox::ButtonsOk, parent);
    // The box frees itself once closed, so no one needs to keep the pointer after open().
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->Create();
    // done is moved into the lambda and lives as long as the connection does.
    QObject::connect(box, &QDialog::finished, box, [done = std::move(done)](int) {
        if (done)
            done();
    });
    box->open();
}

int ShowClientQuestion(const std::string& title, const std::string& text, QWidget* parent)
{
    if (Presenter())
        return Presenter()(title, text, 0);
    CDlgMessageBox box(QString::fromStdString(title), QString::fromStdString(text), 0, CDlgMessageBox::ButtonsOkCancel,
                       parent);
    return box.DoModal();
}
