/*
 * Makes the transfer windows the file service asks for, finding each view's widget through the
 * frame's callback.
 */
#include "whiteboard/ui/TransferDialogs.h"

#include "whiteboard/ui/DlgFileRec.h"
#include "whiteboard/ui/DlgFileSend.h"

ITransferWindow* CTransferDialogs::CreateSendWindow(std::unique_ptr<CFileSendJob> job, DWORD viewId)
{
    // A view id of 0 gives a send dialog without a parent.
    QWidget* view = viewId && m_viewWidget ? m_viewWidget(viewId) : nullptr;
    auto* dialog = new CDlgFileSend(std::move(job), view);
    dialog->Create();
    return dialog;
}

ITransferWindow* CTransferDialogs::CreateRecWindow(std::unique_ptr<CFileRecJob> job, DWORD viewId)
{
    QWidget* view = m_viewWidget ? m_viewWidget(viewId) : nullptr;
    if (!view)
        return nullptr;
    return new CDlgFileRec(std::move(job), view);
}
