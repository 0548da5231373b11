#pragma once
// A frame in a shown window of its own, and a text typed on its board as a user types it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QWidget>

#include "whiteboard/IWBDataSender.h"
#include "whiteboard/ui/WBFrame.h"
#include "whiteboard/ui/WBTextEdit.h"
#include "whiteboard/ui/WBView.h"
#include "whiteboard/ui/tests/CanvasInput.h"

namespace wbtest {

// A frame filling host, of the size given, sending its records to sender; the caller
// deletes it.
inline CWBFrame* ShownFrame(QWidget& host, IWBDataSender* sender, QSize size)
{
    host.resize(size);
    auto* frame = new CWBFrame(&host);
    frame->SetRecordSender(sender);
    const WBRect r{0, 0, size.width(), size.height()};
    frame->MoveWindow(&r);
    host.show();
    QApplication::processEvents();
    return frame;
}

// A text box at the point of the active board with the text typed into it, ended by
// choosing the rectangle tool.
inline void TypeOnBoard(CWBFrame* frame, QPoint at, const QString& text)
{
    frame->OnCommand(32807);
    Drag(frame->ActiveView()->viewport(), {at, at});
    CWBTextEdit* editor = frame->ActiveView()->TextEditor();
    ASSERT_NE(editor, nullptr);
    TypeKeys(editor, text);
    frame->OnCommand(32795);
    QApplication::processEvents();
}

}  // namespace wbtest
