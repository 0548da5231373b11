#pragma once
// Makes the upload dialogs and download strips of the page-file service: an upload's
// dialog sits over the view's window (or stands alone for a folder upload), a download's
// strip inside the view. The frame tells it where each view is. UI thread.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "whiteboard/ITransferWindow.h"

class CTransferDialogs : public ITransferWindowFactory {
public:
    using ViewWidget = std::function<QWidget*(DWORD viewId)>;
    explicit CTransferDialogs(ViewWidget viewWidget) : m_viewWidget(std::move(viewWidget)) {}

    ITransferWindow* CreateSendWindow(std::unique_ptr<CFileSendJob> job, DWORD viewId) override;
    // nullptr when the view has no widget.
    ITransferWindow* CreateRecWindow(std::unique_ptr<CFileRecJob> job, DWORD viewId) override;

private:
    ViewWidget m_viewWidget;
};
